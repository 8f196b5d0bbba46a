#pragma once
// Rendering, UI, video, the window with its event source, and (through the
// audio module) sound. main() calls installPresentation once, then either
// runWindowed or runScreenshot; headless runs install it too, without a window.
#include <string>

#include "platform/present/Gfx.h"

namespace wompel {

class TypeRegistry;
class Engine;

struct PresentationOptions {
  bool headless = true;  // no window, no sound card; the virtual screen is width × height
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  std::string screenshotPath;
  int screenshotAfterFrames = 0;
  // Draw with the software renderer into an invisible window (benchmarks, tests of pixels).
  bool offscreen = false;
  // A held left mouse button also reports a touch, so touch gestures work with a mouse.
  bool mouseAsTouch = true;
  // The window's renderer (Auto: software where OpenGL would rasterise on the CPU).
  RendererChoice renderer = RendererChoice::Auto;
};

void registerPresentationComponents(TypeRegistry& registry);
// Adds the systems (idempotent). Also registers the engine-level UI call targets
// (AudioSource.play, VideoPlayer.play, Animator.play, GameObject.setActive, ...).
void installPresentation(Engine& engine, const PresentationOptions& options);

struct WindowedRunOptions {
  int maxFrames = 0;     // 0: until the window closes or the game quits
  std::string frameLog;  // a CSV of every frame's present and work time, written at the end
};

// The windowed frame loop: runs until the window closes (or a quit request),
// paced to the target frame rate (vsync where the display's refresh is a whole
// multiple of it, else a precise timer), slowed down while minimised. F11
// toggles full screen. The pacing is summed up in the log at the end.
void runWindowed(Engine& engine, const WindowedRunOptions& options = {});

// Runs `frames` frames of 1/60 s and writes the picture as a PNG. False (with
// a log line) when the picture could not be written.
bool runScreenshot(Engine& engine, const std::string& path, int frames);

}  // namespace wompel
