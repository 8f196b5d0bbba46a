#include "app/GameAssembly.h"

#include "app/RegisterBehaviours.h"
#include "platform/Engine.h"
#include "platform/physics/PhysicsModule.h"

namespace wompel {

Device& installGame(Engine& engine, const DeviceOptions& device, const PresentationOptions& presentation) {
  // The device first: the presentation module finds it installed.
  Device& installed = installDevice(engine, device);
  installPhysics(engine);
  installPresentation(engine, presentation);
  registerBehaviours(engine.types());
  return installed;
}

}  // namespace wompel
