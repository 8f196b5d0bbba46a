// SDL's events as the game sees them: the mouse wheel and game controller
// buttons (which work the menus like keys).
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Input.h"
#include "platform/present/SdlInput.h"

namespace wompel {
namespace {

// Each test pushes hand-made events into SDL's own queue, and one call of frame() carries them
// into the engine's Input, where they are read back as a scroll distance or as key presses and
// releases. Only SDL's event subsystem is started, and it is shut down again after each test.
struct SdlEvents : ::testing::Test {
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  void TearDown() override { SDL_Quit(); }
  Engine engine;
  SdlInput input{true};
  void frame() {
    // The engine's input opens the new frame first, then the queued events are added to that
    // frame.
    engine.input().beginFrame();
    input.beginFrame(engine);
  }
};

TEST_F(SdlEvents, WheelNotchesCountForOneFrame) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.preciseY = -2;
  e.wheel.y = -2;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
  // Only preciseY changes, y stays -2. The flipped +1 counts as -1, so the sum is -2 - 1 = -3;
  // going by y would give 0.
  e.wheel.preciseY = 1;
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // "natural" scrolling reports the other way round
  SDL_PushEvent(&e);
  frame();
  EXPECT_FLOAT_EQ(engine.input().scrollDelta(), -3);
  frame();
  EXPECT_FLOAT_EQ(engine.input().scrollDelta(), 0);
}

TEST_F(SdlEvents, ControllerButtonsArriveAsKeys) {
  struct Case {
    SDL_GameControllerButton button;
    Key key;
  };
  for (const Case& c : {Case{SDL_CONTROLLER_BUTTON_A, Key::Return}, Case{SDL_CONTROLLER_BUTTON_START, Key::Return},
                        Case{SDL_CONTROLLER_BUTTON_B, Key::Escape}, Case{SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Up},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down}, Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Left},
                        Case{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Right}, Case{SDL_CONTROLLER_BUTTON_X, Key::Tab}}) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = static_cast<Uint8>(c.button);
    SDL_PushEvent(&e);
    frame();
    EXPECT_TRUE(engine.input().getKeyDown(c.key)) << c.button;
    // Press and release go into separate frames, so each edge is seen alone.
    e.type = SDL_CONTROLLERBUTTONUP;
    SDL_PushEvent(&e);
    frame();
    EXPECT_TRUE(engine.input().getKeyUp(c.key)) << c.button;
  }
  // A button without a meaning presses nothing.
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSTICK;
  SDL_PushEvent(&e);
  frame();
  for (Key k : {Key::Return, Key::Escape, Key::Tab, Key::Up}) EXPECT_FALSE(engine.input().getKeyDown(k));
}

}  // namespace
}  // namespace wompel
