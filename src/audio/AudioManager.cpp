/*
 * Plays sounds and music by name through one manager that outlives scene changes. awake settles
 * which manager survives and keeps it in the engine's run state; start then gives each Sound entry
 * a child object with an AudioSource. Requests that reach a duplicate are forwarded to the
 * survivor, so currentMusic and the sources stay in one place. PlaySound reads the stored switches
 * on each request.
 */
#include "audio/AudioManager.h"

#include "data/SettingsKeys.h"
#include "platform/Engine.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"

namespace wompel {

namespace {
// The surviving manager of the engine's run (a weak handle: a removed one reads
// as none). Run state, not an engine system: a manager may be created while the
// engine walks its systems, and that list must not grow then.
struct SurvivingManager {
  Ref<AudioManager> manager;
};
}  // namespace

void AudioManager::registerMethods(UiMethods& methods) {
  methods.add("PlaySound", &AudioManager::PlaySound)
      .add("StopSound", &AudioManager::StopSound)
      .add("StopAllMusic", &AudioManager::StopAllMusic)
      .add("turnOffAllMusic", &AudioManager::turnOffAllMusic)
      .add("turnOnAllMusic", &AudioManager::turnOnAllMusic)
      .add("turnOffAllSounds", &AudioManager::turnOffAllSounds)
      .add("turnOnAllSounds", &AudioManager::turnOnAllSounds);
}

// A survivor that is inactive in the hierarchy is passed over and the tag lookup decides; null
// when that finds no object or one without an AudioManager.
AudioManager* AudioManager::find(Engine& engine) {
  if (AudioManager* m = engine.runState<SurvivingManager>().manager.get(); m && m->gameObject().activeInHierarchy()) {
    return m;
  }
  GameObject* o = engine.findWithTag(kTag);
  return o ? o->getComponent<AudioManager>() : nullptr;
}

void AudioManager::awake() {
  // The menu's sound and music switches bind to these.
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
  if (engine().findAllWithTag(kTag).size() >= 2) {
    duplicate_ = true;
    engine().destroy(&gameObject());
  }
  Ref<AudioManager>& first = engine().runState<SurvivingManager>().manager;
  // Only an empty handle is taken over, so a later manager gets the earlier one in `instance`
  // instead of replacing it.
  if (!first) first = this;
  instance = first;
  engine().dontDestroyOnLoad(&gameObject());
}

void AudioManager::onDestroy() {
  Ref<AudioManager>& first = engine().runState<SurvivingManager>().manager;
  // A duplicate being destroyed must leave the survivor's handle alone.
  if (first.get() == this) first.reset();
}

void AudioManager::start() {
  // A manager on its way out makes no sources; its requests go to the survivor.
  if (duplicate_ || sourcesMade_) return;
  sourcesMade_ = true;
  auto make = [this](std::vector<Sound>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      // The entry's name goes into the object's name because Sound::isRestartProtected searches
      // it: entry 3 named "LoopLandkarte" becomes "Sound_3_LoopLandkarte", which contains "loop"
      // once lower-cased.
      GameObject* o = engine().createObject("Sound_" + std::to_string(i) + "_" + list[i].name, &gameObject());
      list[i].SetSource(o->addComponent<AudioSource>());
    }
  };
  make(sounds);
  make(music);
}

AudioManager* AudioManager::surviving() {
  if (!duplicate_) return this;
  AudioManager* s = instance.get();
  // Null tells the callers to drop the request, as there is no other manager to take it.
  return s && s != this ? s : nullptr;
}

bool AudioManager::musicOn() { return engine().settings().getInt(keys::Music) == 1; }
bool AudioManager::soundsOn() { return engine().settings().getInt(keys::Sounds) == 1; }

void AudioManager::play(Sound& s) {
  std::uniform_real_distribution<float> spread(-0.5f, 0.5f);
  // Two separate statements fix the order, volume before pitch, so a seeded generator gives
  // repeatable values.
  float v = spread(rng_);
  float p = spread(rng_);
  s.Play(v, p);
}

void AudioManager::PlaySound(const std::string& soundName) {
  if (AudioManager* other = surviving(); other != this) {
    if (other) other->PlaySound(soundName);
    return;
  }
  if (musicOn()) {
    for (Sound& s : music) {
      // The current track is not started again; a request for it goes on to the sound list.
      if (s.name == soundName && soundName != currentMusic) {
        play(s);
        currentMusic = soundName;
        return;
      }
    }
  }
  if (soundsOn()) {
    for (Sound& s : sounds) {
      if (s.name == soundName) {
        play(s);
        return;
      }
    }
  }
}

void AudioManager::StopSound(const std::string& soundName) {
  if (AudioManager* other = surviving(); other != this) {
    if (other) other->StopSound(soundName);
    return;
  }
  for (Sound& s : sounds) {
    if (s.name == soundName) {
      s.Stop();
      return;
    }
  }
  for (Sound& s : music) {
    if (s.name == soundName) {
      s.Stop();
      // Without this, PlaySound would refuse to start the same track again.
      currentMusic.clear();
      return;
    }
  }
  engine().log().info("kein sound " + soundName + " gefunden");
}

void AudioManager::StopAllMusic() {
  if (AudioManager* other = surviving(); other != this) {
    if (other) other->StopAllMusic();
    return;
  }
  for (Sound& s : music) {
    s.Stop();
    currentMusic.clear();
  }
}

void AudioManager::turnOffAllMusic() {
  engine().settings().setInt(keys::Music, 0);
  StopAllMusic();
}

void AudioManager::turnOnAllMusic() {
  // The switch must be stored before PlaySound, which reads it.
  if (!musicOn()) engine().settings().setInt(keys::Music, 1);
  PlaySound("LoopLandkarte");
}

void AudioManager::turnOffAllSounds() {
  engine().settings().setInt(keys::Sounds, 0);
  // The switch is already stored, even if no manager is left to silence. Music keeps playing.
  AudioManager* target = surviving();
  if (!target) return;
  for (Sound& s : target->sounds) s.Stop();
}

void AudioManager::turnOnAllSounds() {
  if (!soundsOn()) engine().settings().setInt(keys::Sounds, 1);
}

}  // namespace wompel
