// Audio sources on the headless mixer: restart versus overlap, timing by clip
// length and pitch in real time, clips named in scene data.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Engine.h"
#include "platform/present/audio/AudioModule.h"
#include "platform/present/audio/AudioSource.h"
#include "platform/present/audio/AudioSystem.h"

using namespace wompel;

namespace {

// Plays clips through AudioSource components and checks what sounds, for how long and how loud.
// This fixture uses the headless mixer, whose voices can be counted and looked up, and steps time
// in fixed frames with run(); AudioDevice further down opens a real SDL driver and has to wait on
// the clock. In both, the audio system is installed before any source is created, and a source
// gets its clip by name before play() is called.
struct AudioFixture : ::testing::Test {
  Engine engine{EngineOptions{}};
  AudioSystem* audio = nullptr;
  AudioSource* source = nullptr;

  void SetUp() override {
    engine.log().setEchoToStderr(false);
    if (!engine.types().find("AudioSource")) registerAudioComponents(engine.types());
    installAudio(engine, true);
    audio = engine.system<AudioSystem>();
    ASSERT_TRUE(audio);
    ASSERT_TRUE(audio->headlessMixer());
    // A one-second clip, so times are easy to read.
    audio->clips().add(std::make_shared<AudioClip>("second", std::vector<std::int16_t>(44100, 1000)));
    source = engine.createObject("Speaker")->addComponent<AudioSource>();
  }
  // Turns seconds into frames of 0.01 s, so 0.6 becomes 60. Adding 0.5 rounds to the nearest
  // count; a plain cast would lose a frame whenever the float product falls just below a whole
  // number.
  void run(float seconds) { engine.headlessRun(static_cast<int>(seconds * 100 + 0.5f), 0.01f); }
  int sounding() { return audio->headlessMixer()->soundingCount(); }
};

}  // namespace

TEST_F(AudioFixture, PlayRestartsTheMainVoiceWhileOneShotsOverlap) {
  source->clip = AudioClipRef("second");
  source->play();
  run(0.6f);
  source->play();  // restart: still one voice, now with a fresh second to go
  EXPECT_EQ(sounding(), 1);
  run(0.6f);
  // 1.2 s after the first play() but only 0.6 s after the second; without the reset the one-second
  // clip would have ended at 1.0 s.
  EXPECT_TRUE(source->isPlaying()) << "the restart must have reset the clock";
  run(0.5f);
  EXPECT_FALSE(source->isPlaying());

  source->playOneShot();
  source->playOneShot();
  run(0.3f);
  source->playOneShot();
  // Unlike play(), a one-shot leaves those already sounding alone, so all three are counted.
  EXPECT_EQ(source->oneShotsPlaying(), 3);
  EXPECT_FALSE(source->isPlaying()) << "one-shots are not the main voice";
  run(0.8f);
  // The first two have now run for 1.1 s and are over; the third, started 0.3 s later, is at 0.8
  // s.
  EXPECT_EQ(source->oneShotsPlaying(), 1);
  // Stopping the source also ends its one-shots, although the main voice is already silent.
  source->stop();
  EXPECT_EQ(sounding(), 0);
}

TEST_F(AudioFixture, PlayingLastsTheClipLengthOverPitchInRealTime) {
  source->clip = AudioClipRef("second");
  // One second at double pitch lasts 0.5 s, so the clip still sounds at 0.45 s and is over at 0.55
  // s.
  source->pitch = 2.0f;
  source->play();
  engine.time().setTimeScale(0);  // a paused game does not freeze sound
  run(0.45f);
  EXPECT_TRUE(source->isPlaying());
  run(0.1f);
  EXPECT_FALSE(source->isPlaying());

  source->pitch = 1.0f;
  source->loop = true;
  source->play();
  // Three clip lengths, so the voice must have wrapped around. The time scale is still 0 here.
  run(3.0f);
  EXPECT_TRUE(source->isPlaying());
  source->stop();
  EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioFixture, VolumeReachesTheVoiceAndDisablingStopsIt) {
  source->clip = AudioClipRef("second");
  source->loop = true;
  source->volume = 0.8f;
  source->play();
  // Changed after play(), so the voice has to pick it up in the frames that follow and not just at
  // its start.
  source->volume = 0.25f;
  run(0.02f);
  // Stays 0 if the search finds no voice, which the assertion below catches.
  VoiceId id = 0;
  // The only sounding voice carries the new volume.
  for (VoiceId v = 1; v < 10; ++v)
    if (audio->headlessMixer()->find(v)) id = v;
  ASSERT_NE(id, 0u);
  EXPECT_FLOAT_EQ(audio->headlessMixer()->find(id)->volume, 0.25f);
  // The source loops, so the silence can only come from disabling it.
  source->setEnabled(false);
  EXPECT_EQ(sounding(), 0);
}

TEST_F(AudioFixture, SceneDataNamesClipsAndUnknownNamesAreLoggedOnce) {
  const ComponentType* type = engine.types().find("AudioSource");
  ASSERT_TRUE(type);
  FieldReader reader;
  AudioSource* fromData = engine.createObject("FromData")->addComponent<AudioSource>();
  // Fills the component from JSON through its field table, where the clip is given by name.
  type->fields.readObject(fromData, Json::parse(R"({"clip": "jump", "loop": true, "volume": 0.5})"), reader);
  ASSERT_TRUE(fromData->resolvedClip());
  EXPECT_EQ(fromData->resolvedClip()->name(), "jump");
  // Writing the field gives the name back, so a clip reference survives a round trip through scene
  // data.
  EXPECT_EQ(type->fields.find("clip")->write(fromData), Json("jump"));
  EXPECT_THROW(type->fields.readObject(fromData, Json::parse(R"({"clip": 5})"), reader), FieldError);

  LogCapture capture(engine.log());
  source->clip = AudioClipRef("gibtsnicht");
  source->play();
  source->play();
  source->playOneShot();
  EXPECT_FALSE(source->isPlaying());
  // Three attempts to play the same unknown name, but a single log line.
  EXPECT_EQ(capture.count("unknown clip \"gibtsnicht\""), 1);
}

TEST_F(AudioFixture, PlayOnAwakeStartsWhenEnabledAndBadNumbersAreTamed) {
  GameObject* o = engine.createObject("Auto");
  // Deactivated before the component is added, so that the clip and playOnAwake can be set before
  // the source is first enabled.
  o->setActive(false);
  auto* s = o->addComponent<AudioSource>();
  s->clip = AudioClipRef("second");
  s->playOnAwake = true;
  EXPECT_FALSE(s->isPlaying());
  o->setActive(true);
  EXPECT_TRUE(s->isPlaying());

  source->clip = AudioClipRef("second");
  // A pitch that is not a number and a volume far above 1 must not keep the clip from playing.
  source->pitch = std::nanf("");
  source->volume = 7.0f;
  source->play();
  EXPECT_TRUE(source->isPlaying());
}

// The SDL_mixer backend on SDL's dummy driver (skipped where no driver opens).
struct AudioDevice : ::testing::Test {
  Engine engine{EngineOptions{.headless = false}};
  AudioSystem* audio = nullptr;
  void SetUp() override {
    engine.log().setEchoToStderr(false);
    installAudio(engine, false);
    audio = engine.system<AudioSystem>();
    ASSERT_TRUE(audio);
    // The card opens in the background; a music loop started meanwhile moves onto it.
    early = engine.createObject("EarlyMusic")->addComponent<AudioSource>();
    early->clip = AudioClipRef("ingame");
    early->loop = true;
    // Started before the wait below, while the card may still be opening; the first test checks
    // that this loop carries on.
    early->play();
    // Ends after at most 1000 rounds of 5 ms sleep, about five seconds, so a driver that hangs
    // cannot hang the tests.
    for (int i = 0; i < 1000 && audio->mixer().opening(); ++i) {
      engine.runFrame(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.runFrame(1.0f / 60.0f);
    // A skip in SetUp also keeps the test body from running.
    if (!audio->mixer().isDevice()) GTEST_SKIP() << "no audio driver on this machine";
  }
  AudioSource* early = nullptr;
};

TEST_F(AudioDevice, MusicStartedWhileTheCardOpensGoesOnOnTheCard) {
  EXPECT_FALSE(audio->mixer().opening());
  EXPECT_TRUE(early->isPlaying());
  early->stop();
  EXPECT_FALSE(early->isPlaying());
}

TEST_F(AudioDevice, SdlMixerPlaysLoopsAndOverlapsOnTheDummyDriver) {
  auto* s = engine.createObject("Speaker")->addComponent<AudioSource>();
  s->clip = AudioClipRef("ingame");
  s->loop = true;
  s->pitch = 1.05f;  // a resampled variant
  s->play();
  EXPECT_TRUE(s->isPlaying());
  s->playOneShot(AudioClipRef("crashMetall"));
  s->playOneShot(AudioClipRef("crashMetall"));
  EXPECT_EQ(s->oneShotsPlaying(), 2);
  s->play();
  EXPECT_TRUE(s->isPlaying());
  // One call ends the restarted loop and both one-shots.
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->oneShotsPlaying(), 0);
}

TEST_F(AudioDevice, AClipStillBeingSynthesisedPlaysOnceReadyWithoutHoldingUpTheFrame) {
  // Clips the background pass does not know about: only the mixer's own render brings them.
  auto lateClip = [&](const std::string& name, const std::string& file) {
    std::ifstream in(engine.resources().assetPath("audio") + "/" + file);
    std::stringstream text;
    text << in.rdbuf();
    // Only parses the recipe; the samples are not there yet. The new name keeps the clip apart
    // from the one already made from the same file.
    auto clip = std::make_shared<AudioClip>(name, synth::Recipe::parse(text.str(), file));
    audio->clips().add(clip);
    return clip;
  };
  auto song = lateClip("lateSong", "map.json");
  auto click = lateClip("lateClick", "click.json");
  auto* music = engine.createObject("Music")->addComponent<AudioSource>();
  music->clip = AudioClipRef("lateSong");
  music->loop = true;
  music->play();
  auto* button = engine.createObject("Button")->addComponent<AudioSource>();
  button->clip = AudioClipRef("lateClick");
  button->play();
  EXPECT_TRUE(music->isPlaying() && button->isPlaying()) << "both count as playing while they wait";
  auto waitFor = [](const std::shared_ptr<AudioClip>& c) {
    // No frame is run while waiting, so the rendering has to get on without the frame loop. It
    // gives up after 2000 rounds of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && !c->rendered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return c->rendered();
  };
  ASSERT_TRUE(waitFor(song) && waitFor(click));
  engine.runFrame(1.0f / 60.0f);  // both start on the card now
  // The card plays in real time; a busy machine may lag, so poll with a generous deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<float>(click->length() + 10.0f);
  while (button->isPlaying() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    engine.runFrame(1.0f / 60.0f);
  }
  EXPECT_FALSE(button->isPlaying()) << "the click was really heard and is over";
  EXPECT_TRUE(music->isPlaying());
  music->stop();
  EXPECT_FALSE(music->isPlaying());
}
