// Time text, final score and the completion bookkeeping on the real brewery
// level, and the two score posts reaching the real score server on 127.0.0.1.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

#include "RaceTestSupport.h"
#include "audio/AudioManager.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "net/ScoreServerLink.h"
#include "net/WebRequest.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "platform/http/HttpClient.h"
#include "server/ScoreServer.h"

namespace wompel {
namespace {

using test::RaceOptions;
using test::RaceWorld;

const std::string kHighscore = "ValdoreckWompelCarHighscoreBrauerei";

TEST(RaceScore, FormatTime) {
  struct Case {
    float t;
    const char* text;
  };
  for (Case c : {Case{75.5f, "01:15:500"}, Case{0, "00:00:000"}, Case{9.25f, "00:09:250"}, Case{59.999f, "00:59:999"},
                 Case{600, "10:00:000"}, Case{6000.5f, "100:00:500"},
                 // Outside values read as no time at all.
                 Case{-3, "00:00:000"}, Case{std::numeric_limits<float>::quiet_NaN(), "00:00:000"},
                 Case{std::numeric_limits<float>::infinity(), "00:00:000"}}) {
    EXPECT_EQ(IngameManager::FormatTime(c.t), c.text) << c.t;
  }
}

TEST(RaceScore, FinalScoreTable) {
  struct Case {
    int lifes, points;
    float time;
    int final;
  };
  for (Case c : {Case{3, 100, 60.9f, 300}, Case{3, 100, 61.0f, 294}, Case{2, 250, 75.4f, 440}, Case{3, 10, 100, -210},
                 Case{1, 0, 30, 0}, Case{3, 100, 0, 300},
                 // An absurd run saturates instead of wrapping round.
                 Case{1000, std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max()}}) {
    EXPECT_EQ(IngameManager::calculateScore(c.lifes, c.points, c.time), c.final)
        << c.lifes << " x " << c.points << " at " << c.time;
  }
}

// Drives into the outro (the car put just before the finish), then lets the
// outro end in the frame where the race time reaches `time`.
void finishWith(RaceWorld& w, int points, int lifes, float time) {
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());
  GameObject* end = w.engine->find("LevelEnd");
  ASSERT_NE(end, nullptr);
  w.car()->setActive(false);
  w.car()->transform().setPosition(end->transform().position() + Vec3{-3, 0.6f, 0});
  w.car()->setActive(true);
  ASSERT_TRUE(w.until([&] { return w.active(m.Outro); }, 300));
  m.finalScore = points;
  m.lifes = lifes;
  m.time = time - w.step();
  w.press(Key::F6);
  // Made in the frame the outro ends, shown in the next.
  EXPECT_FALSE(w.active(m.CompletionScreen));
  ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 2));
}

std::string shownFigure(IngameManager& m) { return m.completionText->gameObject().child(1)->child(1)->getComponent<Text>()->text; }

TEST(RaceScore, ANewHighscoreIsStoredWithItsGhostAndAddedToTheMoney) {
  RaceWorld w;
  w.settings.setInt(kHighscore, 100);
  w.settings.setInt(keys::Money, 1000);
  IngameManager& m = w.igm();
  finishWith(w, 250, 2, 75.4f);
  EXPECT_EQ(m.completionText->text, "Du bist am Ziel angekommen und hast\neinen neuen Highscore erreicht!\n\n");
  EXPECT_EQ(shownFigure(m), "440");
  EXPECT_EQ(w.settings.getInt(kHighscore), 440);
  EXPECT_EQ(w.settings.getInt(keys::Money), 1440);
  EXPECT_TRUE(w.active(m.CompletionScreen));
  EXPECT_FALSE(w.racing());
  EXPECT_GE(w.events("finished Brauerei"), 1);
  ASSERT_NE(m.am.get(), nullptr);
  EXPECT_EQ(m.am->currentMusic, "LoopRuhig") << "a quiet loop after the outro's fanfare";

  // The ghost text holds this run's samples, one per physics step of track time.
  ASSERT_FALSE(m.ghostStringToApi.empty());
  Result<GhostTrack> track = parseGhostText(m.ghostStringToApi);
  ASSERT_TRUE(track) << track.error();
  EXPECT_EQ(track->positions.size(), m.ghostPositionList.size());
  EXPECT_GT(track->positions.size(), 50u);
  EXPECT_TRUE(m.ghostStringToApi.ends_with("SKIN0"));

  // Layout of a single-player race: no restart, the map button a little lower.
  GameObject* panel = m.CompletionScreen->child(1);
  EXPECT_FALSE(panel->child(4)->activeSelf());
  EXPECT_TRUE(panel->child(3)->activeInHierarchy());
  w.frames(1);
  EXPECT_FLOAT_EQ(panel->child(3)->getComponent<RectTransform>()->anchoredPosition().y, -330 - 20);
  // Under the figure, how the race's points became it.
  bool explained = false;
  for (Text* t : panel->getComponentsInChildren<Text>(true))
    if (t->gameObject().tag() == "scoreExplanation") explained = t->gameObject().activeInHierarchy() && t->text.ends_with("Leben = 440");
  EXPECT_TRUE(explained);
}

TEST(RaceScore, TheExplanationLineShowsTimeLivesAndTheChallengeBonus) {
  struct Case {
    int32_t lifes, points;
    float time;
    int challenge;
    int32_t final;
    const char* line;
  } cases[] = {
      {0, 0, 20.0f, -1, 0, "0 Punkte \u00d7 0 Leben = 0 \u2212 1500 = 0"},  // lost with nothing to lose
      {5, 440, 59.9f, 0, 2200, "440 Punkte \u00d7 5 Leben = 2200"},
      {5, 440, 88.7f, 0, 1920, "(440 Punkte \u2212 2 \u00d7 28 s \u00fcber 1 Minute) \u00d7 5 Leben = 1920"},
      {1, 300, 61.0f, 1, 1798, "(300 Punkte \u2212 2 \u00d7 1 s \u00fcber 1 Minute) \u00d7 1 Leben = 298 + 1500 Sieg = 1798"},
      {3, 100, 30.0f, -1, 0, "100 Punkte \u00d7 3 Leben = 300 \u2212 1500 = 0"},
  };
  for (const Case& c : cases) {
    const int32_t raw = IngameManager::calculateScore(c.lifes, c.points, c.time);
    EXPECT_EQ(IngameManager::scoreExplanation(c.lifes, c.points, c.time, raw, c.final, c.challenge), c.line);
  }
}

TEST(RaceScore, ANegativeScoreLowersTheMoneyAndStoresNoHighscore) {
  RaceWorld w;
  w.settings.setInt(keys::Money, 500);
  IngameManager& m = w.igm();
  finishWith(w, 10, 3, 100.4f);
  EXPECT_EQ(m.completionText->text, "Du bist am Ziel angekommen. Prost!\n");
  EXPECT_EQ(shownFigure(m), "-210");
  EXPECT_EQ(w.settings.getInt(kHighscore), 0);
  EXPECT_EQ(w.settings.getInt(keys::Money), 290);
  EXPECT_TRUE(m.ghostStringToApi.empty()) << "no ghost text without a new highscore";
  EXPECT_FALSE(w.logged("Filesize (PostPostHighscore")) << "nothing posted";
}

TEST(RaceScore, BookkeepingRunsOnceEvenIfTheOutroEndsAgain) {
  RaceWorld w;
  w.settings.setInt(keys::Money, 0);
  IngameManager& m = w.igm();
  finishWith(w, 100, 3, 20);
  ASSERT_EQ(w.settings.getInt(keys::Money), 300);
  const std::string text = m.completionText->text;

  // The finish line's delayed call again, after the screen is up.
  m.completeLevel();
  w.frames(3);
  w.press(Key::F6);
  w.frames(200);
  EXPECT_EQ(w.settings.getInt(keys::Money), 300);
  EXPECT_EQ(w.settings.getInt(kHighscore), 300);
  EXPECT_TRUE(w.active(m.CompletionScreen)) << "the completion screen stays up";
  EXPECT_EQ(m.completionText->text, text);

  // Past the outro's own guard: the bookkeeping itself adds the money once.
  m.showCompletionScreen();
  EXPECT_EQ(w.settings.getInt(keys::Money), 300) << "money added twice";
}

TEST(RaceScore, ARunThatTiesTheHighscoreIsNoNewHighscore) {
  RaceWorld w;
  w.settings.setInt(kHighscore, 300);
  w.settings.setInt(keys::Money, 0);
  IngameManager& m = w.igm();
  finishWith(w, 100, 3, 20);  // 3 x 100 = 300, the stored highscore
  EXPECT_EQ(shownFigure(m), "300");
  EXPECT_EQ(m.completionText->text, "Du bist am Ziel angekommen. Prost!\n");
  EXPECT_EQ(w.settings.getInt(kHighscore), 300);
  EXPECT_EQ(w.settings.getInt(keys::Money), 300);
  EXPECT_TRUE(m.ghostStringToApi.empty()) << "a tie builds no ghost text";
  w.frames(5);
  EXPECT_FALSE(w.logged("Filesize (PostPostHighscore")) << "a tie is not posted";
}

TEST(RaceScore, ANegativeRaceScoreShowsZero) {
  RaceWorld w;
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.runIntro());
  for (int amount : {-50, 30, 20}) {
    m.addScore(amount);
    w.frames(1);
    EXPECT_EQ(m.scoreTextObject->text, m.score < 0 ? "0" : std::to_string(m.score)) << m.score;
  }
  EXPECT_EQ(m.scoreTextObject->text, "0") << "-50 + 30 + 20 is 0";
  m.addScore(-1);
  w.frames(1);
  EXPECT_EQ(m.scoreTextObject->text, "0");
}

TEST(RaceScore, MoneySaturatesAtTheLimitsOfItsStoredInteger) {
  struct Case {
    int32_t money, add, after;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  RaceWorld w;
  IngameManager& m = w.igm();
  for (Case c : {Case{kMax - 10, 300, kMax}, Case{kMax - 300, 300, kMax}, Case{kMax, kMax, kMax},
                 Case{kMin + 10, -300, kMin}, Case{kMin, kMin, kMin}, Case{kMin, kMax, -1}, Case{-5, 10, 5}}) {
    w.settings.setInt(keys::Money, c.money);
    m.addScoreToMoney(c.add);
    EXPECT_EQ(w.settings.getInt(keys::Money), c.after) << c.money << " + " << c.add;
  }
}

TEST(RaceScore, ChallengeResultAdjustsTheFinalScore) {
  struct Case {
    bool lost;
    int points;  // raw = 1 life x points
    int highscore;
    int final;
    std::string text;
    bool ghost;  // a ghost text was built for the posts
  };
  for (const Case& c : {Case{false, 200, 1000, 1700, "Du hast gegen Wompel-Bot gewonnen!\n\n", true},
                        Case{false, 300, 5000, 1800, "Du hast gegen Wompel-Bot gewonnen!\n\n", false},
                        Case{true, 300, 5000, 0, "Dein Gegner war leider schneller!\n\n", false},
                        Case{true, 1000, 5000, 0, "Dein Gegner war leider schneller!\n\n", false},
                        Case{true, 2000, 5000, 500, "Dein Gegner war leider schneller!\n\n", false}}) {
    RaceOptions o;
    o.challenge = true;
    RaceWorld w(o);
    w.settings.setInt(kHighscore, c.highscore);
    IngameManager& m = w.igm();
    ASSERT_TRUE(m.isMultiplayer);
    ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; })) << "the server's bot is the opponent";
    m.outroAlreadySwitched = c.lost;
    finishWith(w, c.points, 1, 20);
    EXPECT_EQ(shownFigure(m), std::to_string(c.final)) << c.points;
    EXPECT_EQ(m.completionText->text, c.text);
    EXPECT_EQ(w.settings.getInt(kHighscore), std::max(c.final, c.highscore));
    // A won challenge whose bonus beats the highscore posts this run's track too.
    EXPECT_EQ(!m.ghostStringToApi.empty(), c.ghost) << c.points;
    w.frames(1);
    GameObject* panel = m.CompletionScreen->child(1);
    GameObject* restart = w.engine->findWithTag("multiplayerRestartButton");
    EXPECT_EQ(restart != nullptr, c.lost) << "restart offered only after a loss";
    if (c.lost) {
      // The popup's heading, copied to the top of the panel; the panel's own heading is gone.
      ASSERT_GE(panel->childCount(), 6);
      EXPECT_EQ(panel->child(0)->name(), m.gameOverPopup->child(0)->name() + " (Clone)");
      EXPECT_EQ(panel->child(1)->getComponent<Text>()->text, m.gameOverPopup->child(1)->getComponent<Text>()->text);
      EXPECT_EQ(panel->child(2), &m.completionText->gameObject());
      EXPECT_TRUE(restart->activeInHierarchy());
    }
  }
}

TEST(RaceScore, OverallHighscoreWhenAnyLevelIsBelow) {
  RaceWorld w;
  IngameManager& m = w.igm();
  const auto keysOfAll = allHighscoreKeys();
  for (const std::string& k : keysOfAll) w.settings.setInt(k, 500);
  EXPECT_FALSE(m.isScoreCurrentHighscoreForAllLevels(500)) << "all nine at least the score";
  EXPECT_TRUE(m.isScoreCurrentHighscoreForAllLevels(501));
  w.settings.setInt(keysOfAll[8], 100);
  EXPECT_TRUE(m.isScoreCurrentHighscoreForAllLevels(300)) << "the last level is below";
  EXPECT_FALSE(m.isScoreCurrentHighscoreForAllLevels(100));
}

// The race against the real score server: a run that beats the highscore posts
// both records, and its ghost text comes back from the server with the samples.
class RaceServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("wompel-race-server-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The run below jumps the car to the finish, which the run checks refuse;
    // this test is about what the posts carry (RaceChallengeTest covers a refused run).
    server::ServerOptions so;
    so.port = 0;
    so.dbPath = (dir / "scores.db").string();
    so.apiToken = kToken;
    so.threads = 2;
    so.checkRuns = false;
    so.log = [](std::string_view) {};
    const int port = server.start(so);
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/v2/";
    RaceOptions o;
    o.before = [base](Engine& e, MemorySettingsStore&) {
      HttpSettings hs;
      hs.headlessWaitMillis = 2;
      e.emplaceSystem<HttpSystem>(e.log(), hs);
      e.emplaceSystem<ScoreServerLink>(ScoreServerSettings{base, kToken, {}});
    };
    world = std::make_unique<RaceWorld>(o);
  }
  void TearDown() override {
    world.reset();
    server.stop();
    std::filesystem::remove_all(dir);
  }
  // Frames until the condition holds, in real time (the server answers on its threads).
  bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      world->frames(1);
    }
    return true;
  }
  std::string registerName(const std::string& name) {
    IngameManager& m = world->igm();
    m.startRoutine(m.wr->PostCreateUser(name));
    EXPECT_TRUE(waitFor([&] { return m.wr->userCreated; }));  // cleared for each new request
    return m.wr->lastUser;
  }

  static inline const std::string kToken = "R4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3nR4c3T0k3";
  std::filesystem::path dir;
  server::ScoreServer server;
  std::unique_ptr<RaceWorld> world;
};

TEST_F(RaceServerTest, ARunThatBeatsTheHighscorePostsBothRecordsWithItsGhost) {
  RaceWorld& w = *world;
  IngameManager& m = w.igm();
  const std::string rival = registerName("Anna");
  const std::string me = registerName("Bernd");
  ASSERT_NE(rival, me);
  w.settings.setString(keys::PlayerNameWithHashtag, me);
  w.settings.setInt(keys::CurrentWheels, 1);
  w.settings.setInt(keys::CurrentSkin, 2);

  finishWith(w, 120, 3, 30);
  ASSERT_EQ(w.settings.getInt(kHighscore), 360);
  ASSERT_TRUE(waitFor([&] { return w.logged(" Score erfolgreich gepostet ") && w.logged(" Highscore erfolgreich gepostet "); }))
      << "both posts answered";

  // The server hands the run out as the level's ghost.
  m.wr->ghostIsReady = false;
  m.startRoutine(m.wr->GetGhostForLevel("Brauerei1"));
  ASSERT_TRUE(waitFor([&] { return m.wr->ghostIsReady; }));
  Result<Ghost> record = readGhostRecord(m.wr->currentGhostString);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->nickname, me);
  EXPECT_EQ(record->ghost, m.ghostStringToApi);
  Result<GhostTrack> track = parseGhostText(record->ghost);
  ASSERT_TRUE(track) << track.error();
  ASSERT_EQ(track->positions.size(), m.ghostPositionList.size());
  for (size_t i = 0; i < track->positions.size(); ++i) {
    const Vec3 a = track->positions[i], b = m.ghostPositionList[i];
    ASSERT_NEAR(a.x, b.x, 1e-4f * std::max(1.0f, std::fabs(b.x))) << i;
    ASSERT_NEAR(a.y, b.y, 1e-4f * std::max(1.0f, std::fabs(b.y))) << i;
    ASSERT_NEAR(track->rotations[i].z, m.ghostRotationList[i].z, 1e-6f) << i;
    ASSERT_NEAR(track->rotations[i].w, m.ghostRotationList[i].w, 1e-6f) << i;
  }
  ASSERT_TRUE(track->equipment.has_value());
  EXPECT_EQ(track->equipment->wheels, 1);
  EXPECT_EQ(track->equipment->skin, 2);
}

}  // namespace
}  // namespace wompel
