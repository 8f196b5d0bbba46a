#pragma once
// Rendering, UI, audio, video and the window/event source.
#include <string>

namespace wompel {

class TypeRegistry;
class Engine;

struct PresentationOptions {
  bool headless = true;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  std::string screenshotPath;
  int screenshotAfterFrames = 0;
};

void registerPresentationComponents(TypeRegistry& registry);
void installPresentation(Engine& engine, const PresentationOptions& options);

}  // namespace wompel
