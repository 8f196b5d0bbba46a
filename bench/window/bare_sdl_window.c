/* The yardsticks of the window bench, made the way the game makes its window
 * where no GPU draws (SDL's software renderer, its surface handed to the
 * window directly):
 *   bare          clears and presents once, then prints how long that took from
 *                 the launch instant in WOMPEL_LAUNCH_NS (the same clock the
 *                 game's "First frame presented" uses)
 *   bare --loop N copies one full-screen picture and presents it, N frames at
 *                 100 fps on a fixed grid (the CPU a frame loop costs at least) */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_s(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void sleep_until(double t) {
  struct timespec ts;
  ts.tv_sec = (time_t)t;
  ts.tv_nsec = (long)((t - (double)ts.tv_sec) * 1e9);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, NULL);
}

int main(int argc, char** argv) {
  int loop = argc > 2 && strcmp(argv[1], "--loop") == 0 ? atoi(argv[2]) : 0;
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE) : NULL;
  if (!r) return 1;
  if (loop <= 0) {
    SDL_SetRenderDrawColor(r, 79, 176, 236, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* launch = getenv("WOMPEL_LAUNCH_NS");
    long long ns = launch ? atoll(launch) : 0;
    if (ns > 0)
      printf("First frame presented %.1f ms after start\n",
             ((long long)now.tv_sec * 1000000000LL + now.tv_nsec - ns) / 1e6);
  } else {
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, 1280, 720);
    Uint32* px = malloc(sizeof(Uint32) * 1280 * 720);
    if (!t || !px) return 1;
    for (int y = 0; y < 720; ++y)
      for (int x = 0; x < 1280; ++x) px[y * 1280 + x] = (Uint32)((x & 255) << 16 | (y & 255) << 8 | 0x80);
    SDL_UpdateTexture(t, NULL, px, 1280 * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    double next = now_s();
    for (int i = 0; i < loop; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
      }
      SDL_RenderCopy(r, t, NULL, NULL);
      SDL_RenderPresent(r);
      next += 0.01;
      sleep_until(next);
    }
    free(px);
    SDL_DestroyTexture(t);
  }
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
