// The score server runs every uploaded race again from its inputs, on the
// real server on 127.0.0.1 with the game's engine: doctored runs are refused
// with their reason, honest ones are kept as verified, runs without inputs
// are kept but never handed out, and a copy of somebody else's run is refused.
#include <cmath>
#include <functional>

#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "net/protocol/RaceInputs.h"
#include "server/RunCheck.h"
#include "server/ServerFixture.h"
#include "app/RaceReplay.h"
#include "verify/RunVerification.h"

namespace wompel::server::testing {
namespace {

using json = nlohmann::json;

const std::string kAssets = WOMPEL_SOURCE_ASSET_DIR;

// An autopilot race of the brewery, recorded as the game records it (once per run of the tests).
const RecordedRace& breweryRun(const GhostEquipment& eq = {}) {
  static std::map<int, RecordedRace> runs;
  const int key = eq.wheels * 1000 + eq.spoiler * 100 + eq.exhaust * 10 + eq.skin;
  auto it = runs.find(key);
  if (it == runs.end()) it = runs.emplace(key, recordAutopilotRace(kAssets, "levelBrauerei", eq)).first;
  EXPECT_TRUE(it->second.finished) << it->second.error;
  return it->second;
}

GhostTrack trackOf(const std::string& ghost) {
  auto t = parseGhostText(ghost);
  EXPECT_TRUE(t) << t.error();
  return t ? *t : GhostTrack{};
}

std::string textOf(const GhostTrack& t) {
  const auto& e = t.equipment.value_or(GhostEquipment{});
  return buildGhostText(t.positions, t.rotations, e.wheels, e.spoiler, e.exhaust, e.skin);
}

// The run played `factor` times as fast: every sample i taken from i * factor.
std::string spedUp(const std::string& ghost, double factor) {
  const GhostTrack t = trackOf(ghost);
  GhostTrack out;
  out.equipment = t.equipment;
  for (double at = 0; at < static_cast<double>(t.positions.size()); at += factor) {
    out.positions.push_back(t.positions[static_cast<size_t>(at)]);
    out.rotations.push_back(t.rotations[static_cast<size_t>(at)]);
  }
  return textOf(out);
}

std::string edited(const std::string& ghost, const std::function<void(GhostTrack&)>& edit) {
  GhostTrack t = trackOf(ghost);
  edit(t);
  return textOf(t);
}

std::string editedInputs(const std::string& inputs, const std::function<void(RaceInputs&)>& edit) {
  auto in = parseRaceInputs(inputs);
  EXPECT_TRUE(in) << in.error();
  RaceInputs r = in ? *in : RaceInputs{};
  edit(r);
  return writeRaceInputs(r);
}

class VerifiedRuns : public ServerTest {
 protected:
  void adjust(ServerOptions& o) override {
    o.checkRuns = true;
    o.verifier = std::make_shared<EngineRunVerifier>(kAssets, 2);
  }
  httplib::Result upload(const Player& p, std::int64_t points, const std::string& ghost, const std::string& inputs,
                         const std::string& level = "Brauerei1") const {
    nlohmann::ordered_json body = {{"nickname", p.nickname}, {"points", points}, {"level", level}, {"ghost", ghost}};
    if (!inputs.empty()) body["inputs"] = inputs;
    return postJson("/api/v2/highscore/wompelcar", body, p.secret);
  }
  json opponent(const std::string& asker = {}) const {
    httplib::Headers h{{"level", "Brauerei1"}};
    if (!asker.empty()) h.emplace("asker", asker);
    auto r = get("/api/v2/highscore/wompelcar/ghost", h);
    EXPECT_TRUE(r && r->status == 200);
    return r ? json::parse(r->body) : json{};
  }
};

TEST_F(VerifiedRuns, DoctoredRunsAreRefusedWithTheirReason) {
  const RecordedRace& honest = breweryRun();
  const RecordedRace& exhaust = breweryRun(GhostEquipment{0, 0, 3, 0});
  ASSERT_TRUE(honest.finished && exhaust.finished);
  const GhostTrack track = trackOf(honest.ghost);
  const auto start = track.positions.front();

  struct Case {
    const char* what;
    std::int64_t points;
    std::string ghost;
    std::string inputs;
    const char* reason;  // part of the 422 reply
  };
  const Case cases[] = {
      {"sped up by 5 %", honest.points, spedUp(honest.ghost, 1.05), honest.inputs, "leaves the uploaded track"},
      {"sped up by 90 %", honest.points, spedUp(honest.ghost, 1.9), honest.inputs, "leaves the uploaded track"},
      {"the first jump one frame later", honest.points, honest.ghost,
       editedInputs(honest.inputs, [](RaceInputs& r) { r.events.front().frame += 1; }), "does not reach the finish"},
      {"every frame 5 % longer", honest.points, honest.ghost,
       editedInputs(honest.inputs, [](RaceInputs& r) { for (auto& f : r.frames) f.seconds *= 1.05f; }),
       "does not reach the finish"},
      {"one point more", honest.points + 1, honest.ghost, honest.inputs, "points claimed, the re-run scores"},
      {"a flight at the start height through the ground", honest.points,
       edited(honest.ghost, [&](GhostTrack& t) { for (auto& p : t.positions) p.y = start.y; }), honest.inputs,
       "leaves the uploaded track"},
      {"a height of 3e38", honest.points, edited(honest.ghost, [](GhostTrack& t) { t.positions[400].y = 3e38f; }),
       honest.inputs, "sample 400"},
      {"a rotation of 3e38", honest.points, edited(honest.ghost, [](GhostTrack& t) { t.rotations[500].z = 3e38f; }),
       honest.inputs, "sample 500"},
      {"recorded with exhaust 3, claimed bare", exhaust.points,
       edited(exhaust.ghost, [](GhostTrack& t) { t.equipment = GhostEquipment{}; }), exhaust.inputs,
       "does not reach the finish"},
      {"development keys used", honest.points, honest.ghost,
       editedInputs(honest.inputs, [](RaceInputs& r) { r.devKeys = true; }), "development keys"},
      {"the race cut short", honest.points, honest.ghost,
       editedInputs(honest.inputs, [](RaceInputs& r) { r.frames.back().count -= 300; }), "does not reach the finish"},
      {"inputs that are no inputs", honest.points, honest.ghost, "1;frames=nonsense", "race inputs:"},
      {"a record of far more frames than the track", honest.points, honest.ghost,
       editedInputs(honest.inputs, [](RaceInputs& r) { r.frames.push_back({0.001f, 500000}); }), "more frames than"},
      {"equipment beyond the catalogue", honest.points,
       edited(honest.ghost, [](GhostTrack& t) { t.equipment = GhostEquipment{7, 0, 0, 0}; }), honest.inputs,
       "equipment"},
  };
  const Player cheat = create("Schummler");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = upload(cheat, c.points, c.ghost, c.inputs);
    expectJsonError(r, 422);
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << r->body;
    EXPECT_TRUE(waitForLog("refused level score of " + cheat.nickname + " on Brauerei1: " +
                           nlohmann::json::parse(r->body)["error"].get<std::string>()))
        << "refusals are logged with their reason";
  }
  // Nothing of it was kept: the opponent is still the bot.
  EXPECT_EQ(opponent()["nickname"], "Wompel-Bot#0001");

  // The honest runs are kept, verified, and handed out.
  ASSERT_EQ(upload(cheat, honest.points, honest.ghost, honest.inputs)->status, 200);
  const json picked = opponent();
  EXPECT_EQ(picked["nickname"], cheat.nickname);
  EXPECT_EQ(picked["ghost"], honest.ghost);
}

TEST_F(VerifiedRuns, ACopyUnderAnotherNameIsRefused) {
  const RecordedRace& honest = breweryRun();
  const Player first = create("Erste");
  const Player copier = create("Kopie");
  ASSERT_EQ(upload(first, honest.points, honest.ghost, honest.inputs)->status, 200);
  // It verifies (it is a real run), but it is somebody else's.
  const auto r = upload(copier, honest.points, honest.ghost, honest.inputs);
  expectJsonError(r, 422);
  EXPECT_NE(r->body.find("already stored for another player"), std::string::npos) << r->body;
  // The player who drove it may send it again.
  EXPECT_EQ(upload(first, honest.points, honest.ghost, honest.inputs)->status, 200);
  // The shipped bot run is nobody's to take either.
  const auto shipped = LevelData::load(LevelData::defaultDir());
  ASSERT_NE(shipped->find("Brauerei1"), nullptr) << shipped->error();
  const BotRun& bot = *shipped->find("Brauerei1")->bot;
  const auto b = upload(copier, bot.points, bot.ghost, bot.inputs);
  expectJsonError(b, 422);
  EXPECT_NE(b->body.find("bot run"), std::string::npos) << b->body;
}

TEST_F(VerifiedRuns, ARunWithoutInputsIsKeptButNeverHandedOut) {
  const RecordedRace& honest = breweryRun();
  // An older game: the plausibility checks pass, there is nothing to re-run.
  const Player old = create("Alt");
  const auto r = upload(old, honest.points + 500, honest.ghost, "");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(json::parse(r->body)["money"], std::to_string(honest.points + 500));
  // The bot (verified) is the opponent, not the unverified run above everybody.
  EXPECT_EQ(opponent()["nickname"], "Wompel-Bot#0001");
  // Listed, and shown as unverified.
  const json levels = json::parse(get("/api/v2/public/levels", {})->body);
  bool listed = false;
  for (const auto& l : levels["levels"]) {
    if (l["level"] != "Brauerei1") continue;
    ASSERT_FALSE(l["best"].empty());
    EXPECT_EQ(l["best"][0]["nickname"], old.nickname);
    EXPECT_EQ(l["best"][0]["verified"], false);
    listed = true;
  }
  EXPECT_TRUE(listed);
  // A verified run of the same player replaces the unverified one, even with fewer points.
  ASSERT_EQ(upload(old, honest.points, honest.ghost, honest.inputs)->status, 200);
  EXPECT_EQ(opponent()["nickname"], old.nickname);
  // And an unverified one no longer replaces it.
  const auto again = upload(old, honest.points + 900, honest.ghost, "");
  ASSERT_EQ(again->status, 200);
  EXPECT_EQ(json::parse(again->body)["money"], std::to_string(honest.points));
}

TEST_F(VerifiedRuns, AChallengeCountsOnlyAgainstAnOpponentTheServerHandsOut) {
  const auto shipped = LevelData::load(LevelData::defaultDir());
  const BotRun& bot = *shipped->find("Brauerei1")->bot;
  Ghost record;
  record.success = true;
  record.nickname = bot.nickname;
  record.points = static_cast<std::int32_t>(bot.points);
  record.ghost = bot.ghost;
  const RecordedRace won = recordAutopilotRace(kAssets, "levelBrauerei", {}, 1.0f / 60, writeGhostRecord(record));
  ASSERT_TRUE(won.finished) << won.error;
  // Against an opponent of its own making (a slow one, still won): kept, never handed out.
  const Player sly = create("Schlau");
  const std::string madeUp = editedInputs(won.inputs, [](RaceInputs& r) { r.opponentSamples = 29000; });
  const auto s = upload(sly, won.points, won.ghost, madeUp);
  ASSERT_EQ(s->status, 200) << s->body << allLog();
  EXPECT_EQ(opponent()["nickname"], "Wompel-Bot#0001");
  // Against the bot the server sends: verified, with its bonus.
  const Player winner = create("Sieger");
  const auto w = upload(winner, won.points, won.ghost, won.inputs);
  ASSERT_EQ(w->status, 200) << w->body;
  EXPECT_EQ(opponent()["nickname"], winner.nickname);
}

// What the server does with each answer of a re-run, with a stand-in verifier.
class VerdictKinds : public VerifiedRuns {
 protected:
  struct Fixed final : RunVerifier {
    RunVerdict answer;
    RunVerdict verify(const LevelFacts&, std::string_view, std::string_view, std::int64_t) override { return answer; }
  };
  std::shared_ptr<Fixed> fixed = std::make_shared<Fixed>();
  void adjust(ServerOptions& o) override {
    o.checkRuns = true;
    o.verifier = fixed;
  }
};

TEST_F(VerdictKinds, EachAnswerHasItsStatusAndOnlyVerifiedRunsAreHandedOut) {
  const RecordedRace& honest = breweryRun();
  struct Case {
    RunVerdict answer;
    int status;
    bool handedOut;
  };
  int n = 0;
  for (const Case& c : {Case{RunVerdict::refused("no"), 422, false}, Case{RunVerdict::busy(), 503, false},
                        Case{RunVerdict::unverified("a challenge"), 200, false},
                        Case{RunVerdict::verified(), 200, true}}) {
    SCOPED_TRACE(static_cast<int>(c.answer.kind));
    fixed->answer = c.answer;
    const Player p = create("Fahrer" + std::to_string(++n));
    // Each a little better than the one before, so a kept one would be picked.
    const auto r = upload(p, honest.points + n, honest.ghost, honest.inputs);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    EXPECT_EQ(opponent()["nickname"] == p.nickname, c.handedOut);
  }
}

}  // namespace
}  // namespace wompel::server::testing
