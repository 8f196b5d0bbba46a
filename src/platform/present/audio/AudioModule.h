#pragma once
// Entry points of the audio module for the presentation module.
namespace wompel {

class TypeRegistry;
class Engine;

// AudioSource.
void registerAudioComponents(TypeRegistry& registry);
// Adds the AudioSystem (sound card unless headless).
void installAudio(Engine& engine, bool headless);

}  // namespace wompel
