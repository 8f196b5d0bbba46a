// What the page hands the game as SDL events, so the game sees no difference
// from a desktop window: text from the page's hidden text field (a phone's
// on-screen keyboard sends no key events SDL understands) and the page's size.
#include <SDL.h>
#include <emscripten.h>

#include <cstring>

extern "C" {

EMSCRIPTEN_KEEPALIVE void wompel_web_typed(const char* text) {
  if (!text) return;
  // SDL's text event holds up to 31 bytes; longer input (a pasted word) comes in pieces,
  // never split inside a character.
  const std::size_t max = sizeof(SDL_TextInputEvent::text) - 1;
  std::size_t at = 0, length = std::strlen(text);
  while (at < length) {
    std::size_t n = length - at < max ? length - at : max;
    while (n > 0 && at + n < length && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) --n;
    if (n == 0) break;
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.timestamp = SDL_GetTicks();
    std::memcpy(e.text.text, text + at, n);
    e.text.text[n] = '\0';
    SDL_PushEvent(&e);
    at += n;
  }
}

// A key the field handled itself (Backspace, Enter): pressed and released.
EMSCRIPTEN_KEEPALIVE void wompel_web_key(int enter) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.timestamp = SDL_GetTicks();
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = enter ? SDLK_RETURN : SDLK_BACKSPACE;
    e.key.keysym.scancode = enter ? SDL_SCANCODE_RETURN : SDL_SCANCODE_BACKSPACE;
    SDL_PushEvent(&e);
  }
}

// The page's new size in CSS pixels (a turned phone, full screen): the
// window follows, its pixels at the device's pixel ratio.
EMSCRIPTEN_KEEPALIVE void wompel_web_resized(int width, int height) {
  SDL_Window* window = SDL_GetWindowFromID(1);  // the game has one window
  if (!window || width < 1 || height < 1) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  if (w != width || h != height) SDL_SetWindowSize(window, width, height);
}

}  // extern "C"
