#include "platform/present/PresentationModule.h"

#include "platform/present/audio/AudioModule.h"
#include "platform/present/device/DeviceModule.h"

namespace wompel {

void registerPresentationComponents(TypeRegistry& registry) { registerAudioComponents(registry); }
void installPresentation(Engine& engine, const PresentationOptions& options) {
  installAudio(engine, options.headless);
  // A no-op when the app installed the device with its configuration first.
  installDevice(engine, {.headless = options.headless, .screenWidth = options.width, .screenHeight = options.height});
}

}  // namespace wompel
