// A recorded race run again from its inputs comes out the same to the last
// bit: the autopilot's races, the shipped bot runs of every level, and a race
// with uneven frames, pauses and every kind of input the game records.
#include <gtest/gtest.h>

#include <map>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/HeadlessLevel.h"
#include "app/HeadlessRunner.h"
#include "app/RaceReplay.h"
#include "data/SettingsKeys.h"
#include "net/protocol/GhostJson.h"
#include "platform/EngineSystem.h"
#include "platform/Input.h"
#include "race/Autopilot.h"
#include "race/IngameManager.h"
#include "server/RunCheck.h"
#include "vehicle/WompelCarMovement.h"
#include "verify/RunVerification.h"

namespace wompel {
namespace {

const std::string kAssets = WOMPEL_SOURCE_ASSET_DIR;

// Records nothing itself: it feeds the inputs of a finished race to replayRace and compares the
// results exactly. The equipment is not part of the inputs, so eq has to be what the race was
// recorded with; the default is a bare car. A failed ASSERT here leaves only this helper, and the
// calling test goes on.
void expectSameRace(const std::string& scene, const RecordedRace& race, const GhostEquipment& eq = {}) {
  ASSERT_TRUE(race.finished) << race.error;
  auto inputs = parseRaceInputs(race.inputs);
  ASSERT_TRUE(inputs) << inputs.error();
  const ReplayOutcome again = replayRace(kAssets, scene, eq, *inputs);
  ASSERT_TRUE(again.finished) << again.error;
  EXPECT_EQ(again.points, race.points);
  // The ghost is compared as text, so one sample that is written differently is enough to fail.
  EXPECT_EQ(again.ghost, race.ghost);
  // The re-run's own record: the same frames and inputs (its clock is its own).
  EXPECT_EQ(again.recorded.frames, inputs->frames);
  EXPECT_EQ(again.recorded.events, inputs->events);
}

TEST(RaceReplay, AnAutopilotRaceComesOutTheSameWithAndWithoutUpgrades) {
  expectSameRace("levelBrauerei", recordAutopilotRace(kAssets, "levelBrauerei", {}));
  // The same set goes to the recording and to the re-run. Equipment changes how the car drives, so
  // a mismatch would give another race.
  const GhostEquipment tuned{2, 3, 2, 1};
  expectSameRace("levelBrauerei", recordAutopilotRace(kAssets, "levelBrauerei", tuned), tuned);
}

TEST(RaceReplay, ChallengeRacesWonAndLostComeOutTheSame) {
  const auto levels = server::LevelData::load(server::LevelData::defaultDir());
  const server::LevelFacts* brewery = levels->find("Brauerei1");
  ASSERT_TRUE(brewery && brewery->bot) << levels->error();
  Ghost bot;
  bot.success = true;
  bot.nickname = brewery->bot->nickname;
  bot.points = static_cast<int32_t>(brewery->bot->points);
  bot.ghost = brewery->bot->ghost;
  // The bot leaves the line late: the autopilot beats it. A short opponent beats the autopilot.
  const RecordedRace won = recordAutopilotRace(kAssets, "levelBrauerei", {}, 1.0f / 60, writeGhostRecord(bot));
  const RecordedRace lost = recordAutopilotRace(kAssets, "levelBrauerei", {}, 1.0f / 60, opponentOfLength(1500));
  ASSERT_TRUE(won.finished && lost.finished) << won.error << lost.error;
  // If both drives scored alike, the results would lie 1500 + 1500 = 3000 apart. Asking for 2500
  // leaves 500 for what the drives themselves differ by.
  EXPECT_GT(won.points, lost.points + 2500) << "a won race has 1500 more, a lost one 1500 less";
  for (const RecordedRace* r : {&won, &lost}) {
    const auto in = parseRaceInputs(r->inputs);
    ASSERT_TRUE(in);
    // A single-player race records 0 opponent samples, so this shows that the inputs really
    // describe a challenge.
    EXPECT_GT(in->opponentSamples, 0);
    const server::RunVerdict v = verifyRun(kAssets, "levelBrauerei", r->ghost, r->inputs, r->points);
    EXPECT_EQ(v.kind, server::RunVerdict::Kind::Verified) << v.reason;
  }
  // A lost race claimed as won, by its points or by a longer opponent.
  EXPECT_EQ(verifyRun(kAssets, "levelBrauerei", lost.ghost, lost.inputs, lost.points + 3000).kind,
            server::RunVerdict::Kind::Refused);
  // Only the opponent's length changes; track and points stay those of the lost race. The re-run
  // then scores something other than what is claimed, which is the reason checked below.
  auto longer = *parseRaceInputs(lost.inputs);
  longer.opponentSamples = 30000;
  const server::RunVerdict v = verifyRun(kAssets, "levelBrauerei", lost.ghost, writeRaceInputs(longer), lost.points);
  EXPECT_EQ(v.kind, server::RunVerdict::Kind::Refused);
  EXPECT_NE(v.reason.find("points claimed"), std::string::npos) << v.reason;
}

// Plays the parts a person plays: the jump and pause controls at the start of
// a frame, the space and Escape keys, at given frames of the race.
class ScriptedPlayer : public EngineSystem {
public:
  // Frame number to action letter. A frame holds one action at most, so inputs that should follow
  // closely sit on neighbouring frames.
  std::map<int64_t, char> actions;
  // Set by the test once the level is loaded; until then beginFrame does nothing.
  Ref<IngameManager> race;

  // Acts only while the race records its inputs, so the numbers in actions count from the start of
  // the recording and not from the loading of the scene. The action is carried out before the rest
  // of the frame runs and so belongs to that frame.
  void beginFrame(Engine& engine) override {
    IngameManager* m = race.get();
    if (!m || !m->recordingInputs) return;
    const auto it = actions.find(m->raceInputs.frameCount());  // the frame now running
    if (it == actions.end()) return;
    switch (it->second) {
      case 'J':
        if (WompelCarMovement* c = m->car()) c->jump();
        break;
      case 'P': m->showPauseMenu(); break;
      case 'R': m->resume(); break;
      case 'K':
      case 'E': {
        const Key k = it->second == 'K' ? Key::Space : Key::Escape;
        // Pressed and released in the same call: a tap within one frame, with no key left held for
        // the next.
        engine.input().setKey(k, true);
        engine.input().setKey(k, false);
        break;
      }
    }
  }
};

TEST(RaceReplay, UnevenFramesPausesAndEveryInputComeOutTheSame) {
  HeadlessLevel h(kAssets, true);  // the autopilot drives between the scripted inputs
  std::string error;
  ASSERT_TRUE(h.load("levelBrauerei", error)) << error;
  auto* player = h.engine->emplaceSystem<ScriptedPlayer>();
  player->race = h.race();
  // Paused frames count too: P at 300 is ended by R at 330, and K follows one frame later. J at
  // 901 falls into the pause from 900 to 960, so a jump pressed while paused has to replay as
  // well.
  player->actions = {{40, 'J'}, {41, 'J'}, {300, 'P'}, {330, 'R'}, {331, 'K'}, {600, 'E'}, {640, 'E'},
                     {641, 'K'}, {900, 'P'}, {901, 'J'}, {960, 'R'}};
  // Frames as a phone gives them: uneven, a long one now and then.
  const float lengths[] = {1.0f / 60, 1.0f / 144, 1.0f / 30, 1.0f / 90, 0.0111f, 1.0f / 60, 0.05f};
  IngameManager* race = h.race();
  // Ends when the finished race has written its inputs, on game over, or after 40000 frames. The
  // seven lengths add up to about 0.146 s, so the limit is roughly 833 s of game time.
  for (int i = 0; i < 40000 && race->raceInputsToApi.empty() && !race->isGameOver; ++i) {
    h.engine->runFrame(lengths[i % 7]);
  }
  ASSERT_FALSE(race->raceInputsToApi.empty()) << "the race did not finish: game over " << race->isGameOver << ", lives " << race->lifes << ", x " << race->lastCheckpoint.x;
  RecordedRace recorded;
  recorded.finished = true;
  recorded.inputs = race->raceInputsToApi;
  recorded.points = race->calculateScore();
  // The four zeros are the bare car, matching the default equipment expectSameRace replays with
  // below.
  recorded.ghost = buildGhostText(race->ghostPositionList, race->ghostRotationList, 0, 0, 0, 0);
  const auto inputs = parseRaceInputs(recorded.inputs);
  ASSERT_TRUE(inputs);
  std::string kinds;
  for (const auto& e : inputs->events) kinds += static_cast<char>(e.event);
  // The event values are themselves letters, hence the cast above. A has no case in
  // ScriptedPlayer, so the script alone does not account for it.
  for (char k : std::string("JPRKEA")) EXPECT_NE(kinds.find(k), std::string::npos) << "no event " << k;
  // Frames are stored as runs of equal length. No two neighbours in lengths are equal, so the
  // uneven race needs many entries where a steady one would shrink to a few.
  EXPECT_GT(inputs->frames.size(), 100u);
  expectSameRace("levelBrauerei", recorded);
}

TEST(RaceReplay, TheShippedBotRunOfEveryLevelVerifies) {
  const auto levels = server::LevelData::load(server::LevelData::defaultDir());
  // Without the count, a list that came back empty or short would let the loop below pass
  // unnoticed.
  ASSERT_EQ(levels->levels().size(), 9u) << levels->error();
  for (const server::LevelFacts& l : levels->levels()) {
    SCOPED_TRACE(l.scene);
    ASSERT_TRUE(l.bot && !l.bot->inputs.empty()) << "tools/botruns/record.sh writes the inputs";
    // No equipment is handed over here: the verifier takes it from the ghost text.
    const server::RunVerdict v = verifyRun(kAssets, l.scene, l.bot->ghost, l.bot->inputs, l.bot->points);
    EXPECT_EQ(v.kind, server::RunVerdict::Kind::Verified) << v.reason;
  }
}

// The hook another build (the browser's) uses: record a race there, check it here.
TEST(RaceRecordFile, WhatOneRunRecordsAnotherRunsAgainAndADoctoredFileFails) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("wompel-race-record-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "velmarn.json").string();
  // Runs the game's command line inside this process and drops its output; the exit code is the
  // result, 0 for a race that verifies and 1 for one that does not or cannot be read.
  auto game = [](std::vector<std::string> args) {
    std::ostringstream out, err;
    return runGame("wompelcar", args, out, err);
  };
  ASSERT_EQ(game({"--record-race", file, "--scene", "levelVelmarn"}), 0);
  EXPECT_EQ(game({"--verify-race", file}), 0);
  nlohmann::json j = nlohmann::json::parse(std::ifstream(file));
  j["points"] = j["points"].get<int>() + 1;
  // The stream is a temporary, so the file is written and closed at the end of this statement,
  // before the next line reads it.
  std::ofstream(dir / "doctored.json") << j.dump();
  EXPECT_EQ(game({"--verify-race", (dir / "doctored.json").string()}), 1);
  EXPECT_EQ(game({"--verify-race", (dir / "missing.json").string()}), 1);
  std::filesystem::remove_all(dir);
}

TEST(RaceInputsText, ReadsBackWhatItWritesAndRefusesBrokenRecords) {
  RaceInputs in;
  // A time with this many digits comes back equal only if the text keeps the full precision of a
  // double.
  in.clockTime = 4.966666925698519;
  in.clockFixedTime = 4.96;
  for (float dt : {1.0f / 60, 1.0f / 60, 0.0111f, 0.0f, 0.0f}) in.addFrame(dt);
  in.add(0, RaceInputs::Event::JumpButton);
  in.add(2, RaceInputs::Event::Pause);
  // Five frames are numbered 0 to 4, so this event sits on the last one allowed.
  in.add(4, RaceInputs::Event::EscapeKey);
  in.lead = 75;
  const auto back = parseRaceInputs(writeRaceInputs(in));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, in);
  // The five frames become three runs: 1/60 twice, 0.0111 once, 0 twice. Frames of length zero are
  // valid and kept.
  EXPECT_EQ(back->frames.size(), 3u);

  const std::string good = writeRaceInputs(in);
  // 0.02*5 stands for five frames of 0.02 s. A run of 0 frames is refused although a frame of 0 s
  // is not, and a part given twice is refused just like a missing one.
  for (const char* bad : {"", "2;clock=0,0;frames=;events=;lead=0;opponent=0;dev=0",
                          "1;clock=0,0;frames=0.02*0;events=;lead=0;opponent=0;dev=0",
                          "1;clock=0,0;frames=0.02*5;events=5J;lead=0;opponent=0;dev=0",     // after the last frame
                          "1;clock=0,0;frames=0.02*5;events=3J,1J;lead=0;opponent=0;dev=0",  // out of order
                          "1;clock=0,0;frames=0.02*5;events=3X;lead=0;opponent=0;dev=0",
                          "1;clock=0,0;frames=nan*5;events=;lead=0;opponent=0;dev=0",
                          "1;clock=0,0;frames=-0.02*5;events=;lead=0;opponent=0;dev=0",
                          "1;clock=0,0;frames=0.02*99999999999;events=;lead=0;opponent=0;dev=0",
                          "1;clock=inf,0;frames=0.02*5;events=;lead=0;opponent=0;dev=0",
                          "1;clock=0,0;frames=0.02*5;events=;lead=0;opponent=0;dev=2",
                          "1;clock=0,0;frames=0.02*5;events=;lead=0;opponent=0",              // a part missing
                          "1;clock=0,0;frames=0.02*5;frames=0.02*5;events=;lead=0;opponent=0;dev=0"}) {
    EXPECT_FALSE(parseRaceInputs(bad)) << bad;
  }
}

}  // namespace
}  // namespace wompel
