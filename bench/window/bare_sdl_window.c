/* The yardstick for the game's first frame: a bare SDL window that clears and
 * presents once, then prints how long that took from the launch instant in
 * WOMPEL_LAUNCH_NS (the same clock the game's "First frame presented" uses). */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : NULL;
  if (!r) return 1;
  SDL_SetRenderDrawColor(r, 79, 176, 236, 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const char* launch = getenv("WOMPEL_LAUNCH_NS");
  long long ns = launch ? atoll(launch) : 0;
  if (ns > 0) printf("First frame presented %.1f ms after start\n", ((long long)now.tv_sec * 1000000000LL + now.tv_nsec - ns) / 1e6);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
