#include "platform/present/SdlInput.h"

#include <SDL.h>
#ifdef __EMSCRIPTEN__
#include "platform/web/WebBridge.h"
#endif

#include <algorithm>

#include "platform/Engine.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/Device.h"

namespace wompel {

namespace {
// The three ranges are mapped by offset, so Key must keep A to Z, Num0 to Num9 and F1 to F12
// consecutive and in SDL's order: SDLK_c is 2 past SDLK_a and becomes Key::A + 2. Anything
// unlisted becomes Unknown, which handle drops.
Key mapKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Return;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: return Key::Unknown;
  }
}

Key mapControllerButton(Uint8 button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START: return Key::Return;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return Key::Escape;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
    case SDL_CONTROLLER_BUTTON_X:
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Key::Tab;
    default: return Key::Unknown;
  }
}

// Window points to drawable pixels with the origin at the bottom left.
Vec2 toScreen(Engine& engine, int x, int y) {
  auto* rs = engine.system<RenderSystem>();
  Vec2 size = screenSizeOf(engine);
  // Stays 1 without a window or with a zero size. On a high-density display an 800 x 600 window
  // may have 1600 x 1200 pixels: both scales are 2, and point (100, 150) becomes (200, 1200 - 300
  // = 900).
  float sx = 1, sy = 1;
  if (rs && rs->gfx() && rs->gfx()->window()) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(rs->gfx()->window(), &ww, &wh);
    if (ww > 0 && wh > 0) {
      sx = size.x / float(ww);
      sy = size.y / float(wh);
    }
  }
  return {float(x) * sx, size.y - float(y) * sy};
}

// The pointer goes into the vector, so it is good only until the next push_back.
Touch* findTouch(std::vector<Touch>& touches, int id) {
  for (Touch& t : touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

// Folds an event into the finger's single entry; an id already listed starts over in place instead
// of gaining a second one.
void touchEvent(std::vector<Touch>& touches, int id, Vec2 pos, TouchPhase phase) {
  Touch* t = findTouch(touches, id);
  if (phase == TouchPhase::Began) {
    if (!t) {
      touches.push_back({id, pos, {}, TouchPhase::Began});
      return;
    }
    t->phase = TouchPhase::Began;
    t->position = pos;
    return;
  }
  // A move or lift without a known start is dropped.
  if (!t) return;
  // Adds up, since several motions can arrive in one frame: x going 10, 13, 18 adds 3 and then 5.
  // It must run before position is overwritten.
  t->deltaPosition += pos - t->position;
  t->position = pos;
  // A touch that began this frame keeps Began (the game must see the start).
  if (phase == TouchPhase::Moved && t->phase == TouchPhase::Began) return;
  t->phase = phase;
}
}  // namespace

void SdlInput::beginFrame(Engine& engine) {
  if (!controllersReady_) {
    controllersReady_ = true;
    if (auto* device = engine.system<Device>(); device && SDL_HasScreenKeyboardSupport()) device->setHasOnScreenKeyboard(true);
    // Controllers are optional: without the subsystem the game just has none.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) engine.log().info(std::string("No game controllers: ") + SDL_GetError());
  }
  std::vector<Touch> touches = engine.input().touches();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(engine, e, touches);
  engine.input().setTouches(std::move(touches));
  // The system's text input (and an on-screen keyboard) only while a field has the focus.
  auto* ui = engine.system<UiSystem>();
  bool want = ui && ui->keyboardVisible();
  if (want != textInput_) {
    if (want) SDL_StartTextInput();
    else SDL_StopTextInput();
#ifdef __EMSCRIPTEN__
    // The page's hidden text field brings up a phone's on-screen keyboard.
    wompel_text_input(want ? 1 : 0);
#endif
    textInput_ = want;
  }
}

void SdlInput::handle(Engine& engine, const SDL_Event& e, std::vector<Touch>& touches) {
  Input& in = engine.input();
  switch (e.type) {
    case SDL_QUIT:
      engine.requestQuit();
      break;
    case SDL_WINDOWEVENT:
      // Shown, exposed, resized or restored: what the window showed may be gone.
      if (auto* rs = engine.system<RenderSystem>()) rs->redrawNext();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        if (auto* rs = engine.system<RenderSystem>()) rs->refreshWindowSize();
      } else if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        minimised_ = true;
      } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                 e.window.event == SDL_WINDOWEVENT_MAXIMIZED) {
        minimised_ = false;
        if (auto* rs = engine.system<RenderSystem>()) rs->refreshWindowSize();
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      if (down && e.key.keysym.sym == SDLK_F11 && !e.key.repeat) {
        if (auto* rs = engine.system<RenderSystem>()) rs->setFullscreen(!rs->fullscreen());
      }
      // Held Backspace repeats in a text field, as everywhere else.
      if (down && e.key.repeat && e.key.keysym.sym == SDLK_BACKSPACE) {
        if (auto* ui = engine.system<UiSystem>(); ui && ui->keyboardVisible()) ui->typeText("\b");
      }
      if (Key k = mapKey(e.key.keysym.sym); k != Key::Unknown && !e.key.repeat) in.setKey(k, down);
      break;
    }
    case SDL_MOUSEWHEEL:
      in.addScroll(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      // Kept open for the whole run; SDL closes them at quit.
      if (SDL_IsGameController(e.cdevice.which)) SDL_GameControllerOpen(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      // A game controller works the menus like the keyboard: A or Start press the
      // focused control, B goes back, the pad moves.
      if (Key k = mapControllerButton(e.cbutton.button); k != Key::Unknown) in.setKey(k, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_TEXTINPUT:
      if (auto* ui = engine.system<UiSystem>()) ui->typeText(e.text.text);
      break;
    case SDL_MOUSEMOTION:
      in.setMousePosition(toScreen(engine, e.motion.x, e.motion.y));
      if (mouseTouchDown_ && e.motion.which != SDL_TOUCH_MOUSEID)
        touchEvent(touches, kMouseFinger, in.mousePosition(), TouchPhase::Moved);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      in.setMousePosition(toScreen(engine, e.button.x, e.button.y));
      if (button >= 0) in.setMouseButton(button, down);
      // Mouse as a touch; SDL's own mouse events made from real touches are not doubled.
      if (button == 0 && mouseAsTouch_ && e.button.which != SDL_TOUCH_MOUSEID) {
        touchEvent(touches, kMouseFinger, in.mousePosition(), down ? TouchPhase::Began : TouchPhase::Ended);
        mouseTouchDown_ = down;
      }
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // A touch screen in use: a text field brings up the screen's keyboard.
      if (auto* device = engine.system<Device>(); device && e.type == SDL_FINGERDOWN) device->setHasOnScreenKeyboard(true);
      Vec2 size = screenSizeOf(engine);
      Vec2 pos{e.tfinger.x * size.x, (1 - e.tfinger.y) * size.y};
      int id = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
      TouchPhase phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                         : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                                  : TouchPhase::Moved;
      touchEvent(touches, id, pos, phase);
      break;
    }
    default:
      break;
  }
}

}  // namespace wompel
