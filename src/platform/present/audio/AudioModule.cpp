/*
 * Registers AudioSource as a component type and gives an engine its one AudioSystem; a later
 * installAudio finds it and returns, ignoring its headless argument.
 */
#include "platform/present/audio/AudioModule.h"

#include "platform/Engine.h"
#include "platform/TypeRegistry.h"
#include "platform/present/audio/AudioSource.h"
#include "platform/present/audio/AudioSystem.h"

namespace wompel {

void registerAudioComponents(TypeRegistry& registry) { registry.add<AudioSource>(); }

void installAudio(Engine& engine, bool headless) {
  if (engine.system<AudioSystem>()) return;
  engine.emplaceSystem<AudioSystem>(engine, headless);
}

}  // namespace wompel
