// The audio manager from the real prefab, headless: names and lists, playback
// kinds, the two switches, the surviving manager across a scene change.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Log.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"
#include "race/CarTestSupport.h"

using namespace wompel;
using test::CarWorld;

namespace {

Sound* entry(std::vector<Sound>& list, const std::string& name) {
  for (Sound& s : list)
    if (s.name == name) return &s;
  return nullptr;
}

TEST(AudioManager, RegistersEveryNameTheGameAsksForWithItsPlaybackKind) {
  CarWorld w("audioOnly");
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager& am = w.audio();
  // name, music list?, restart-protected?
  struct Name {
    const char* name;
    bool music;
    bool protectedKind;
  };
  const Name names[] = {
      {"LoopLandkarte", true, true},     {"ingame", true, true},          {"LoopWerkstatt", true, true},
      {"click", false, false},           {"jump", false, false},          {"salto", false, false},
      {"landen", false, false},          {"crashHolz", false, true},      {"crashSoft", false, true},
      {"crashMetall", false, true},      {"fallen", false, true},         {"beschleunigung", false, true},
      {"verlangsamung", false, true},    {"wompelEinsammeln", false, false}, {"flaschenöffner", false, false},
      {"workshopFarbe", false, false},   {"workshopMontage", false, false}, {"workshopBezahlen", false, false},
      {"workshopDemontage", false, false}, {"workshopEntfärben", false, false},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    Sound* s = entry(n.music ? am.music : am.sounds, n.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(entry(n.music ? am.sounds : am.music, n.name), nullptr);
    ASSERT_NE(s->source.get(), nullptr);
    ClipPtr clip = s->source->resolvedClip();
    ASSERT_TRUE(clip) << "a clip from the recipes";
    EXPECT_GT(clip->length(), 0.0f);
    EXPECT_EQ(s->isRestartProtected(), n.protectedKind);
  }
}

TEST(AudioManager, SourceObjectsAreNamedByListPosition) {
  CarWorld w("audioOnly");
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager& am = w.audio();
  std::set<std::string> children;
  for (int i = 0; i < am.gameObject().childCount(); ++i) children.insert(am.gameObject().child(i)->name());
  for (auto* list : {&am.sounds, &am.music}) {
    for (size_t i = 0; i < list->size(); ++i) {
      const std::string expected = "Sound_" + std::to_string(i) + "_" + (*list)[i].name;
      EXPECT_EQ((*list)[i].source->gameObject().name(), expected);
      EXPECT_TRUE(children.count(expected));
    }
  }
  // Both lists count from 0: the first effect and the first track share the prefix.
  EXPECT_EQ(am.sounds[0].source->gameObject().name(), "Sound_0_" + am.sounds[0].name);
  EXPECT_EQ(am.music[0].source->gameObject().name(), "Sound_0_LoopLandkarte");
}

TEST(AudioManager, ACurrentTrackIsNotRestartedUntilMusicStops) {
  CarWorld w("audioOnly");
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager& am = w.audio();
  Sound& ingame = *entry(am.music, "ingame");
  am.PlaySound("ingame");
  am.PlaySound("ingame");
  EXPECT_EQ(ingame.startCount(), 1);
  EXPECT_EQ(am.currentMusic, "ingame");
  EXPECT_TRUE(ingame.isPlaying());

  // Starting another track does not stop this one.
  am.PlaySound("LoopWerkstatt");
  EXPECT_TRUE(ingame.isPlaying());
  EXPECT_EQ(am.currentMusic, "LoopWerkstatt");

  am.StopAllMusic();
  EXPECT_FALSE(ingame.isPlaying());
  EXPECT_EQ(am.currentMusic, "");
  am.PlaySound("ingame");
  EXPECT_EQ(ingame.startCount(), 2);
  am.StopSound("ingame");
  EXPECT_EQ(am.currentMusic, "");
}

TEST(AudioManager, OneShotsOverlapAndProtectedSoundsDoNot) {
  CarWorld w("audioOnly");
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager& am = w.audio();
  am.PlaySound("jump");
  am.PlaySound("jump");
  EXPECT_EQ(entry(am.sounds, "jump")->startCount(), 2);
  EXPECT_EQ(entry(am.sounds, "jump")->source->oneShotsPlaying(), 2);
  am.PlaySound("crashHolz");
  am.PlaySound("crashHolz");
  EXPECT_EQ(entry(am.sounds, "crashHolz")->startCount(), 1);
}

TEST(AudioManager, SwitchesDecideWhatIsHeard) {
  CarWorld w("audioOnly", false);
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager& am = w.audio();
  LogCapture log(w.engine.log());
  // Music off: the track is not found among the effects either.
  am.PlaySound("LoopLandkarte");
  EXPECT_EQ(entry(am.music, "LoopLandkarte")->startCount(), 0);
  EXPECT_EQ(am.currentMusic, "");
  am.PlaySound("jump");
  EXPECT_EQ(entry(am.sounds, "jump")->startCount(), 0);

  am.turnOnAllSounds();
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarSounds"), 1);
  am.PlaySound("fallen");
  EXPECT_TRUE(entry(am.sounds, "fallen")->isPlaying());
  // Stopping ignores the switch.
  w.settings.setInt("ValdoreckWompelCarSounds", 0);
  am.StopSound("fallen");
  EXPECT_FALSE(entry(am.sounds, "fallen")->isPlaying());
  am.StopSound("fallen");  // not playing: harmless

  w.settings.setInt("ValdoreckWompelCarSounds", 1);
  am.PlaySound("verlangsamung");
  am.turnOffAllSounds();
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarSounds"), 0);
  EXPECT_FALSE(entry(am.sounds, "verlangsamung")->isPlaying());

  // The menu's switch, as a scene binds it.
  UiCall call;
  call.target = &am.gameObject();
  call.component = "AudioManager";
  call.method = "turnOnAllMusic";
  std::string error;
  ASSERT_TRUE(w.engine.system<UiSystem>()->methods().call(call, nullptr, error)) << error;
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarMusic"), 1);
  EXPECT_EQ(am.currentMusic, "LoopLandkarte");
  EXPECT_TRUE(entry(am.music, "LoopLandkarte")->isPlaying());
  am.turnOffAllMusic();
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarMusic"), 0);
  EXPECT_FALSE(entry(am.music, "LoopLandkarte")->isPlaying());
  EXPECT_EQ(am.currentMusic, "");
  // Anything but exactly 1 is off.
  w.settings.setInt("ValdoreckWompelCarMusic", 2);
  am.PlaySound("ingame");
  EXPECT_EQ(entry(am.music, "ingame")->startCount(), 0);

  EXPECT_EQ(log.count("kein sound"), 0);
}

TEST(AudioManager, UnknownNamesAreIgnoredAndOnlyStopLogsThem) {
  CarWorld w("audioOnly");
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager& am = w.audio();
  LogCapture log(w.engine.log());
  am.PlaySound("hupe");
  am.PlaySound("Jump");  // names are case-sensitive
  EXPECT_EQ(entry(am.sounds, "jump")->startCount(), 0);
  EXPECT_TRUE(log.lines().empty());
  am.StopSound("hupe");
  EXPECT_TRUE(log.contains("kein sound hupe gefunden"));
  am.StopSound("");
  EXPECT_TRUE(log.contains("kein sound  gefunden"));
}

TEST(AudioManager, TheFirstManagerSurvivesAndLaterOnesRemoveThemselves) {
  CarWorld w("audioOnly");
  w.frames(1);  // the manager makes its sources at start-up
  AudioManager* first = &w.audio();
  GameObject* firstObject = &first->gameObject();
  first->PlaySound("ingame");

  ASSERT_TRUE(w.engine.scenes().loadScene("audioAgain"));
  w.frames(1);
  ASSERT_NE(w.engine.find("Marker"), nullptr) << "the new scene is up";
  w.frames(1);
  auto managers = w.engine.findAllWithTag("AudioManager");
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_EQ(managers[0], firstObject);
  EXPECT_EQ(AudioManager::find(w.engine), first);
  EXPECT_EQ(first->currentMusic, "ingame");
  EXPECT_TRUE(entry(first->music, "ingame")->isPlaying()) << "music goes on across the change";
  first->PlaySound("ingame");
  EXPECT_EQ(entry(first->music, "ingame")->startCount(), 1);

  // A copy placed at run time hands its requests to the survivor in the frame it leaves.
  GameObject* late = w.engine.instantiatePrefab("audiomanager", {});
  ASSERT_NE(late, nullptr);
  auto* lateManager = late->getComponent<AudioManager>();
  EXPECT_TRUE(lateManager->isDuplicate());
  lateManager->PlaySound("jump");
  EXPECT_EQ(entry(first->sounds, "jump")->startCount(), 1);
  w.frames(1);
  EXPECT_EQ(w.engine.findAllWithTag("AudioManager").size(), 1u);
}

}  // namespace
