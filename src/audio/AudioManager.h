#pragma once
// Every sound and music track of the game, by name, with the two stored
// switches. The manager of the first scene lives for the whole run; one placed
// in a later scene removes itself and hands requests to the surviving one.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "audio/Sound.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"

namespace wompel {

class Engine;
class UiMethods;

class AudioManager : public Behaviour {
public:
  Ref<AudioManager> instance;  // the surviving manager of this engine
  std::vector<Sound> music;
  std::vector<Sound> sounds;
  std::string currentMusic;    // last started track; empty once music is stopped

  WOMPEL_COMPONENT(AudioManager)
  static void fields(FieldList<AudioManager>& f) {
    f.add("music", &AudioManager::music).add("sounds", &AudioManager::sounds).add("currentMusic", &AudioManager::currentMusic);
  }
  static void registerMethods(UiMethods& methods);

  static constexpr const char* kTag = "AudioManager";
  // The surviving manager of the engine, else the first one tagged "AudioManager".
  static AudioManager* find(Engine& engine);

  void PlaySound(const std::string& soundName);
  void StopSound(const std::string& soundName);
  void StopAllMusic();
  void turnOffAllMusic();
  void turnOnAllMusic();
  void turnOffAllSounds();
  void turnOnAllSounds();

  // This manager is a later copy that is removing itself.
  bool isDuplicate() const { return duplicate_; }
  // Fixes the random spread (tests).
  void seed(unsigned value) { rng_.seed(value); }

protected:
  void awake() override;
  void start() override;
  void onDestroy() override;

private:
  AudioManager* surviving();
  void play(Sound& s);
  bool musicOn();
  bool soundsOn();

  bool duplicate_ = false;
  bool sourcesMade_ = false;
  std::mt19937 rng_{std::random_device{}()};
};

}  // namespace wompel
