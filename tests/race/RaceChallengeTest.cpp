// Challenge races on the brewery scene: the opponent from the real score
// server (its shipped bot run), the revenge race, the search messages, the
// fallback for replies that cannot be read, the replay sample by sample, the
// opponent who finishes first, the arrow and the label.
#include <cmath>
#include <set>

#include "RaceTestSupport.h"
#include "data/SettingsKeys.h"
#include "net/WebRequest.h"
#include "net/protocol/GhostJson.h"
#include "net/protocol/GhostText.h"
#include "race/ghostText.h"

namespace wompel {
namespace {

using test::RaceOptions;
using test::RaceWorld;
using test::lastFrameTexts;
using test::showsText;
using test::buttonAt;
using test::ghostRecord;

// `n` samples along a line from (x0, 1) in steps of dx.
std::string line(int n, float x0, float dx, const std::string& equipment = "WHEELS1SPOILER2EXHAUST3SKIN1") {
  // Sample i lies at x0 + dx * i with a turn of i % 360 degrees, so a test can work out the pose
  // for a given step. For line(500, 2, 0.1f) sample 499 is at x = 51.9 and turned by 139 degrees.
  std::vector<Vec3> p;
  std::vector<Quat> r;
  for (int i = 0; i < n; ++i) {
    p.push_back({x0 + dx * static_cast<float>(i), 1, 0});
    r.push_back(Quat::fromZDegrees(static_cast<float>(i % 360)));
  }
  // The equipment is written by hand after the samples, because the numbers given to
  // buildGhostText are all 0. The text from WHEELS on is cut off and replaced, which also lets a
  // test put in an index such as 99.
  std::string text = buildGhostText(p, r, 0, 0, 0, 0);
  return text.substr(0, text.find("WHEELS")) + equipment;
}

RaceOptions challengeWith(std::optional<std::string> reply = std::nullopt) {
  RaceOptions o;
  o.challenge = true;
  o.ghostReply = std::move(reply);
  // The hook runs before the race reads its settings, so the name is there for the intro. A test
  // that assigns its own hook replaces this one and has to store the name again.
  o.before = [](Engine&, MemorySettingsStore& s) { s.setString(keys::PlayerNameWithHashtag, "Jörg#4711"); };
  return o;
}

// Walks from the ghost to child 6 and then to child 0, and gives null as soon as one step is
// missing. It asks the race world for the ghost each time, so it also works after a restart.
Text* label(RaceWorld& w) {
  GameObject* g = w.igm().wompelGhost.get();
  GameObject* canvas = g ? g->child(6) : nullptr;
  GameObject* l = canvas ? canvas->child(0) : nullptr;
  return l ? l->getComponent<Text>() : nullptr;
}

// The two frames let the click take effect and the level load again. The tests expect a different
// manager afterwards, so a caller has to ask for w.igm() again and may use m for nothing but
// comparing addresses.
void restartFromThePauseMenu(RaceWorld& w, IngameManager& m) {
  m.showPauseMenu();
  buttonAt(m.pauseMenu->child(1)->child(1))->click();
  w.frames(2);
}

TEST(RaceChallenge, TheServersBotIsTheOpponentAndBothNamesShowFromFrame60) {
  RaceWorld w(challengeWith());
  IngameManager& m = w.igm();
  ASSERT_TRUE(m.isMultiplayer);
  EXPECT_EQ(m.introVP->clip, "multiIntro");
  EXPECT_EQ(m.outroVP->clip, "multiOutro");
  EXPECT_EQ(m.singleplayerOutro, "outro");
  EXPECT_TRUE(w.active(m.wompelGhost));
  ASSERT_TRUE(m.arrow);
  EXPECT_FALSE(m.arrow->getComponentInChildren<Image>(true)->enabled()) << "hidden until the ghost leaves the view";

  ASSERT_TRUE(w.waitReal([&] { return m.wr->ghostIsReady; }));
  EXPECT_NE(m.wr->currentGhostString.find("\"nickname\":\"Wompel-Bot#0001\""), std::string::npos);
  // The reply has already arrived here, so nothing but the frame number of the intro can still
  // hold the names back. Frame 55 is close enough to 60 to catch names that come up too early.
  ASSERT_TRUE(w.until([&] { return m.introVP->frame() >= 55; }, 400));
  EXPECT_FALSE(m.enemyNameShown) << "not before frame 60";
  ASSERT_TRUE(w.until([&] { return m.enemyNameShown; }, 400));
  EXPECT_GE(m.introVP->frame(), 60);
  EXPECT_EQ(m.myName->text, "Jörg");
  EXPECT_EQ(m.enemyName->text, "Wompel-Bot");

  ASSERT_TRUE(w.runIntro());
  EXPECT_TRUE(m.ghostIsCreated);
  EXPECT_GT(m.newGhostPositions.size(), 1000u);
  EXPECT_FALSE(m.myName->gameObject().activeSelf()) << "the names go when the race begins";
  ASSERT_NE(label(w), nullptr);
  EXPECT_EQ(label(w)->text, "Wompel-Bot");
  EXPECT_TRUE(label(w)->enabled());
  // The stored opponent for a revenge race.
  Result<Ghost> stored = readGhostRecord(w.settings.getString(keys::CurrentGhost));
  // Reading the stored text back as a record proves more than finding the name in it: the rematch
  // needs the samples and the equipment as well.
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->nickname, "Wompel-Bot#0001");
}

TEST(RaceChallenge, ARevengeRaceReplaysTheSameOpponentAlthoughTheServerNowSendsAnother) {
  RaceWorld w(challengeWith());
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
  // Copied before the restart, since the manager that holds it is replaced. It is a run the server
  // itself handed out, which makes it fit for the upload under another name further down.
  const std::string bot = m.ghosty.ghost;

  // Anna uploads the bot's run under her name: from now on the server sends her.
  m.startRoutine(m.wr->PostCreateUser("Anna"));
  ASSERT_TRUE(w.waitReal([&] { return m.wr->userCreated; }));
  const std::string anna = m.wr->lastUser;
  m.startRoutine(m.wr->PostSaveScoreForLevel(anna, 100, "Brauerei1", bot));
  ASSERT_TRUE(w.waitReal([&] { return m.wr->userHSUpdated; }));

  // Lost; the restart on the pause menu is the rematch.
  restartFromThePauseMenu(w, m);
  // The restart sets the flag, and it is still 1 after two frames of the new race. By the time the
  // ghost has been created it is back to 0, so a later race does not inherit the rematch.
  EXPECT_EQ(w.settings.getInt(keys::IsRevenge), 1);
  IngameManager& again = w.igm();
  ASSERT_NE(&again, &m);
  ASSERT_TRUE(again.isMultiplayer);
  ASSERT_TRUE(w.until([&] { return again.enemyNameShown; }, 400)) << "names from the stored opponent, no waiting";
  EXPECT_EQ(again.enemyName->text, "Wompel-Bot");
  ASSERT_TRUE(w.waitReal([&] { return again.ghostIsCreated; }));
  // The new race asks the server even in a rematch and then sets the answer aside. Without this
  // check the test would also pass if the server had simply sent the bot a second time.
  EXPECT_NE(again.wr->currentGhostString.find(anna), std::string::npos) << "the server did send Anna";
  EXPECT_EQ(again.ghosty.nickname, "Wompel-Bot#0001");
  EXPECT_EQ(label(w)->text, "Wompel-Bot");
  EXPECT_EQ(w.settings.getInt(keys::IsRevenge), 0) << "read once";
  EXPECT_NE(w.settings.getString(keys::CurrentGhost).find("Wompel-Bot#0001"), std::string::npos);
}

// Restarted while the search goes on, the race is a new challenge: the stored
// opponent is another race's (here another level's) and must not come back.
TEST(RaceChallenge, ARestartBeforeTheOpponentArrivedIsNoRematch) {
  // The stored opponent is a readable record with 200 samples and a full nickname. If the restart
  // wrongly counted as a rematch, its name would come up in the intro, so the missing names below
  // mean something.
  RaceOptions o = challengeWith();
  o.stallingServer = true;
  o.before = [](Engine&, MemorySettingsStore& s) {
    s.setString(keys::PlayerNameWithHashtag, "Jörg#4711");
    s.setString(keys::CurrentGhost, ghostRecord(line(200, 0, 0.2f), "Alt#0815"));
  };
  RaceWorld w(o);
  IngameManager& m = w.igm();
  ASSERT_TRUE(m.isMultiplayer);
  w.frames(120);
  ASSERT_FALSE(m.enemyNameShown) << "the server never answers";
  restartFromThePauseMenu(w, m);
  // What counts is whether an opponent was read in this race, not whether one is stored. Here one
  // is stored but none was read, so the restart must leave the flag at 0.
  EXPECT_EQ(w.settings.getInt(keys::IsRevenge), 0);
  IngameManager& again = w.igm();
  ASSERT_NE(&again, &m);
  ASSERT_TRUE(again.isMultiplayer);
  w.frames(200);  // past frame 60 of the intro
  EXPECT_FALSE(again.enemyNameShown) << "no names from the stored opponent";
  EXPECT_FALSE(again.ghostIsCreated);
}

TEST(RaceChallenge, SearchMessagesOncePerWindowWhileTheIntroWaits) {
  RaceWorld w(challengeWith());
  // A fast reply: no message at all.
  IngameManager& fast = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return fast.wr->ghostIsReady; }));
  ASSERT_TRUE(w.runIntro());
  EXPECT_FALSE(w.logged("Sekunde vergangen"));

  RaceOptions o = challengeWith();
  o.ghostReply.reset();
  o.stallingServer = true;
  RaceWorld slow(o);
  IngameManager& m = slow.igm();
  // 60 s of frames: the timer runs from -8 to 52, through all five windows.
  slow.frames(3000);
  EXPECT_FALSE(slow.racing());
  // Counts log lines that contain the text, one per line. It is a substring search, so "1 Sekunde
  // vergangen" would also match a line with 31; none of the five texts below is the tail of
  // another, which keeps the counts apart.
  const auto count = [&](const std::string& line) {
    int n = 0;
    for (const std::string& l : slow.log->lines()) n += l.find(line) != std::string::npos;
    return n;
  };
  for (const char* line : {"1 Sekunde vergangen", "8 Sekunde vergangen", "15 Sekunde vergangen",
                           "30 Sekunde vergangen", "45 Sekunde vergangen"})
    EXPECT_EQ(count(line), 1) << line;
  EXPECT_GT(m.badInternetTimer, 50);
}

TEST(RaceChallenge, RepliesThatCannotBeReadFallBackToASinglePlayerRace) {
  // Three samples that read without error. The nickname case uses them unchanged, so the name is
  // its one defect, and the case with uneven counts borrows their rotation half.
  const std::string fine = line(3, 0, 0.2f);
  struct Case {
    const char* what;
    std::string reply;
  };
  // 50u << 20 is 52,428,800 letters. The text is built once outside the table because it is by far
  // the largest reply.
  std::string huge = ghostRecord(std::string(50u << 20, 'a'));
  // The replies break at different stages: text that is no JSON, a size beyond reason, numbers
  // that are no JSON or do not fit a float (1e300 against about 3.4e38), lists of unequal length,
  // an equipment index out of range, and a name without its number.
  const std::vector<Case> cases = {
      {"not JSON", "<html>502 Bad Gateway</html>"},
      {"a ghost of 50 MB", huge},
      {"NaN", ghostRecord("[{\"x\":NaN,\"y\":1.0,\"z\":0.0}]ROTATION[{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0}]"
                     "WHEELS0SPOILER0EXHAUST0SKIN0")},
      {"1e300", ghostRecord("[{\"x\":1e300,\"y\":1.0,\"z\":0.0}]ROTATION[{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0}]"
                       "WHEELS0SPOILER0EXHAUST0SKIN0")},
      {"10 positions, 3 rotations", ghostRecord(line(10, 0, 0.2f).substr(0, line(10, 0, 0.2f).find("ROTATION")) +
                                           fine.substr(fine.find("ROTATION")))},
      {"equipment 99", ghostRecord(line(3, 0, 0.2f, "WHEELS99SPOILER0EXHAUST0SKIN0"))},
      {"nickname without #", ghostRecord(fine, "Anna")},
  };
  for (const Case& c : cases) {
    RaceOptions o = challengeWith(c.reply);
    const std::string before = ghostRecord(line(2, 5, 0.1f), "Alt#1");
    // The first hook is copied and the new one captures that copy by value. Calling o.before from
    // inside the new hook would call the hook itself without end, and leaving the old one out
    // would lose the player's name.
    auto setup = o.before;
    o.before = [setup, before](Engine& e, MemorySettingsStore& s) {
      setup(e, s);
      s.setString(keys::CurrentGhost, before);
    };
    RaceWorld w(o);
    IngameManager& m = w.igm();
    ASSERT_TRUE(w.waitReal([&] { return w.logged("Lade Singleplayer"); }, 20)) << c.what;
    // The fallback has to clear both the manager's own field and the stored flag. With the stored
    // flag left at 1, a restart of this race would begin as a challenge again.
    EXPECT_FALSE(m.isMultiplayer) << c.what;
    EXPECT_EQ(w.settings.getInt(keys::IsMultiplayerActive), 0) << c.what;
    EXPECT_EQ(m.outroVP->clip, "outro") << c.what;
    EXPECT_EQ(w.settings.getString(keys::CurrentGhost), before) << c.what << ": the stored opponent stays";
    EXPECT_FALSE(w.active(m.wompelGhost)) << c.what;
    ASSERT_TRUE(w.runIntro()) << c.what;
    // One reply is enough for the long way to the completion screen, since the cases share the
    // state checked above. The string_view makes this a comparison of the letters; two char
    // pointers would be compared by address.
    if (std::string_view(c.what) == "not JSON") {
      // The completion screen is the single-player one.
      GameObject* end = w.engine->find("LevelEnd");
      w.car()->setActive(false);
      // The car is set down 3 units before the finish and drives through it by itself, so the
      // finish is reached by contact as in a real race. It is switched off for the move because
      // its wheels are separate bodies.
      w.car()->transform().setPosition(end->transform().position() + Vec3{-3, 0.6f, 0});
      w.car()->setActive(true);
      ASSERT_TRUE(w.until([&] { return w.active(m.Outro); }, 300));
      w.press(Key::F6);
      ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 2));
      EXPECT_TRUE(m.completionText->text.starts_with("Du bist am Ziel angekommen")) << m.completionText->text;
      EXPECT_EQ(w.engine->findWithTag("multiplayerRestartButton"), nullptr);
    }
  }
}

TEST(RaceChallenge, TheLabelShowsACleanedName) {
  struct Case {
    std::string nickname;
    std::string shown;
  };
  // Control characters go, but the printable rest of an escape sequence stays, hence "Anna[31m".
  // 5000 letters become 24 and an ellipsis. In the last case C2 85 is one control character in
  // UTF-8 while C3 B6 is a letter, so cleaning byte by byte would damage the name.
  for (const Case& c : {Case{"Anna#4711", "Anna"}, Case{"An\x01na\x1b[31m\x7f#1", "Anna[31m"},
                        Case{std::string(5000, 'x') + "#1", std::string(24, 'x') + "\xE2\x80\xA6"},
                        Case{"J\xC3\xB6rg\xC2\x85#2", "J\xC3\xB6rg"}}) {
    RaceWorld w(challengeWith(ghostRecord(line(3, 0, 0.2f), c.nickname)));
    IngameManager& m = w.igm();
    ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; })) << c.shown;
    EXPECT_EQ(label(w)->text, c.shown);
    ASSERT_TRUE(w.until([&] { return m.enemyNameShown; }, 400));
    EXPECT_EQ(m.enemyName->text, c.shown);
  }
  EXPECT_EQ(ghostText::fontSizeFor(1080), 21);
  RaceWorld w(challengeWith(ghostRecord(line(3, 0, 0.2f))));
  ASSERT_TRUE(w.waitReal([&] { return w.igm().ghostIsCreated; }));
  ASSERT_TRUE(w.runIntro());
  w.frames(1);
  EXPECT_EQ(label(w)->fontSize, 21) << "1080 pixels high";
}

TEST(RaceChallenge, TheClipsShowThePlayersFittedCarAndTheOpponentAsItsGhostLooks) {
  RaceOptions o = challengeWith(ghostRecord(line(500, 2, 0.1f)));  // WHEELS1SPOILER2EXHAUST3SKIN1
  o.before = [](Engine&, MemorySettingsStore& s) {
    s.setString(keys::PlayerNameWithHashtag, "Jörg#4711");
    s.setInt(keys::CurrentWheels, 2);
    s.setInt(keys::CurrentSpoiler, 0);
    s.setInt(keys::CurrentExhaust, 1);
    s.setInt(keys::CurrentSkin, 3);
  };
  RaceWorld w(o);
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
  using Drawn = std::set<std::pair<std::string, float>>;
  // Spoiler 0 has no sprite, so the player's car adds three parts and the ghost four. The alphas
  // 1.0 and 0.5 are exact in binary, which is why they can be compared as part of a set.
  const Drawn mine = {{"car_wheel_2", 1.0f}, {"car_exhaust_1", 1.0f}, {"car_topbox_paint3", 1.0f}};
  const Drawn ghost = {{"car_wheel_1", 0.5f}, {"car_spoiler_2", 0.5f}, {"car_exhaust_3", 0.5f}, {"car_topbox_paint1", 0.5f}};
  for (VideoPlayer* vp : {m.introVP.get(), m.outroVP.get()}) {
    SCOPED_TRACE(vp->clip);
    Drawn parts;
    // A set keeps a sprite that is drawn more than once, such as a wheel, as one entry. The
    // chassis is left out because it tells nothing about the equipment. Comparing whole sets also
    // catches a part that should not be there.
    for (const auto& [sprite, alpha] : test::drawnSprites(*w.engine, *vp, 60))
      if (sprite.rfind("car_", 0) == 0 && sprite != "car_chassis") parts.insert({sprite, alpha});
    Drawn want = mine;
    want.insert(ghost.begin(), ghost.end());
    EXPECT_EQ(parts, want) << "no spoiler on the player's car, the opponent at the ghost's half alpha";
  }
}

TEST(RaceChallenge, TheGhostCarFollowsItsSamplesOnePerPhysicsStepAndWearsTheOpponentsLook) {
  RaceWorld w(challengeWith(ghostRecord(line(500, 2, 0.1f))));
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
  GameObject* g = m.wompelGhost.get();
  // WHEELS1SPOILER2EXHAUST3SKIN1
  EXPECT_TRUE(g->child(1)->child(2)->activeSelf());
  // The index in the equipment text picks the child with the same number in its group: SPOILER2
  // switches on child 2, EXHAUST3 child 3. The other children have to be off, or two parts would
  // overlap.
  EXPECT_FALSE(g->child(1)->child(0)->activeSelf());
  EXPECT_TRUE(g->child(2)->child(3)->activeSelf());
  EXPECT_TRUE(g->child(3)->child(1)->activeSelf());
  EXPECT_TRUE(g->child(4)->child(1)->activeSelf());
  EXPECT_TRUE(g->child(5)->child(1)->activeSelf());
  ASSERT_TRUE(w.runIntro());
  w.frames(1);
  // One frame is one physics step here.
  for (int i = 0; i < 5; ++i) {
    // m.step is the sample that comes next, so the pose on screen belongs to step - 1. With step
    // at 3 the ghost shows sample 2: x = 2.2 and 2 degrees.
    const int shown = m.step - 1;
    ASSERT_GE(shown, 0);
    EXPECT_NEAR(g->transform().position().x, 2 + 0.1f * static_cast<float>(shown), 1e-4f);
    EXPECT_NEAR(g->transform().rotation().zDegrees(), static_cast<float>(shown % 360), 1e-2f);
    w.frames(1);
    EXPECT_EQ(m.step - 1, shown + 1);
  }
  ASSERT_TRUE(w.until([&] { return m.step >= 500; }, 600));
  EXPECT_NEAR(m.time, 10, 0.1f) << "500 steps of track time";
  w.frames(20);
  // After the last sample the step stays at the number of samples instead of running on, so the
  // index 499 remains valid for the following 20 frames. Running out of samples is also what
  // counts as the opponent's finish.
  EXPECT_EQ(m.step, 500);
  EXPECT_NEAR(g->transform().position().x, 2 + 0.1f * 499, 1e-3f) << "stays at sample 499";
  EXPECT_TRUE(m.outroAlreadySwitched);
  EXPECT_TRUE(w.logged("Outro Changed"));
  EXPECT_EQ(m.outroVP->clip, m.gameOverVP->clip);
  // The losing clip says the opponent was faster; lives are left.
  const auto said = lastFrameTexts(*w.engine, *m.outroVP);
  EXPECT_TRUE(showsText(said, "Dein Gegner war schneller")) << testing::PrintToString(said);
  EXPECT_FALSE(showsText(said, "Keine Leben mehr"));
}

TEST(RaceChallenge, AnOpponentWithNoSamplesWinsOnceTheRacePasses10Seconds) {
  // Equipment without samples is still a valid opponent. There is no last sample to mark its
  // finish, so the race time decides: nothing at 9.9 s, and the losing outro by 10.1 s.
  RaceWorld w(challengeWith(ghostRecord("[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0")));
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
  ASSERT_TRUE(w.runIntro());
  ASSERT_TRUE(w.until([&] { return m.time > 9.9f; }, 600));
  EXPECT_FALSE(m.outroAlreadySwitched);
  ASSERT_TRUE(w.until([&] { return m.outroAlreadySwitched; }, 20));
  EXPECT_LE(m.time, 10.1f);
}

TEST(RaceChallenge, TheEmptyGhostReloadsTheLevel) {
  RaceWorld w(challengeWith(ghostRecord("[]ROTATION[]")));
  // Kept for its address alone. The reload replaces this manager, so it must not be read through
  // the pointer later on. The reply differs from the 10-second case by its missing equipment part,
  // and that leads to a reload instead of a race.
  IngameManager* first = &w.igm();
  ASSERT_TRUE(w.waitReal([&] { return w.logged("Leerer Gegner"); }));
  // The tag lookup is tested for null first, because the condition is also evaluated while the
  // level is being exchanged.
  ASSERT_TRUE(w.waitReal([&] {
    GameObject* hub = w.engine->findWithTag("IngameManager");
    return hub && hub->getComponent<IngameManager>() != first;
  })) << "the level begins anew";
  EXPECT_EQ(w.engine->scenes().activeScene().name(), "levelBrauerei");
  EXPECT_TRUE(w.waitReal([&] { return w.fixed->requests.load() >= 2; })) << "and asks for another ghost";
}

TEST(RaceChallenge, TheArrowPointsAtAGhostOutOfView) {
  RaceWorld w(challengeWith(ghostRecord(line(1, -40, 0))));
  IngameManager& m = w.igm();
  ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
  ASSERT_TRUE(w.runIntro());
  w.frames(2);
  Image* img = m.arrow->getComponentInChildren<Image>(true);
  GameObject& a = img->gameObject();
  Camera* cam = Camera::main(*w.engine);
  const float width = 1920, height = 1080;
  EXPECT_NEAR(a.transform().localScale().x, 750.0f / height, 1e-5f);
  const float arrowWidth = a.getComponent<RectTransform>()->rect().width;

  struct Case {
    float dx;  // from the camera's centre
    bool shown;
    float degrees;
    float x;
  };
  // The orthographic size is half the height of the view. At 8.75 and 1920 x 1080 half the width
  // is about 15.6, so 20 units more is well outside on either side.
  const float halfWidth = cam->orthographicSize * width / height;
  for (const Case& c : {Case{-halfWidth - 20, true, -90, width * 0.05f + arrowWidth * 0.5f},
                        Case{0, false, 0, 0},
                        Case{halfWidth + 20, true, 90, width * 0.95f - arrowWidth * 0.5f}}) {
    const Vec3 at = cam->transform().position() + Vec3{c.dx, 2, 0};
    // The depth is set to 0 because `at` carries the camera's own z. updateArrow is called
    // directly, without a frame in between, so the replay cannot move the ghost back before the
    // arrow is checked.
    m.wompelGhost->transform().setPosition({at.x, at.y, 0});
    m.updateArrow();
    EXPECT_EQ(img->enabled(), c.shown) << c.dx;
    if (!c.shown) continue;
    const Vec3 v = cam->worldToViewportPoint(m.wompelGhost->transform().position());
    // The angle is read back in the range from 0 to 360, so -90 has to be compared as 270.
    EXPECT_NEAR(a.transform().rotation().zDegrees(), c.degrees < 0 ? 360 + c.degrees : c.degrees, 1e-3f);
    EXPECT_NEAR(a.transform().position().x, c.x, 0.5f);
    // Viewport heights run from 0 to 1 and are scaled to pixels. 2 units above the centre at a
    // camera size of 8.75 is 0.5 + 2 / 17.5, about 0.614, or 663 pixels.
    EXPECT_NEAR(a.transform().position().y, v.y * height, 0.5f);
  }
  // The outro takes it away.
  m.completeLevel();
  w.frames(1);
  EXPECT_FALSE(w.active(m.arrow));
  EXPECT_FALSE(w.active(m.wompelGhost));
}

TEST(RaceChallenge, ADoctoredRunIsRefusedAndTheLocalHighscoreStays) {
  RaceWorld w(challengeWith());
  IngameManager& m = w.igm();
  m.startRoutine(m.wr->PostCreateUser("Schummel"));
  ASSERT_TRUE(w.waitReal([&] { return m.wr->userCreated; }));
  // The name from the set-up is replaced by a user the server has just created, so that the
  // refusal concerns the run and not an unknown player. The old highscore of 10 is low enough for
  // the new result to replace it.
  w.settings.setString(keys::PlayerNameWithHashtag, m.wr->lastUser);
  w.settings.setInt("ValdoreckWompelCarHighscoreBrauerei", 10);
  ASSERT_TRUE(w.waitReal([&] { return m.ghostIsCreated; }));
  ASSERT_TRUE(w.runIntro());
  // Straight to the finish: a teleport, as no car can drive.
  GameObject* end = w.engine->find("LevelEnd");
  w.car()->setActive(false);
  w.car()->transform().setPosition(end->transform().position() + Vec3{-3, 0.6f, 0});
  w.car()->setActive(true);
  ASSERT_TRUE(w.until([&] { return w.active(m.Outro); }, 300));
  m.finalScore = 100;
  w.press(Key::F6);
  ASSERT_TRUE(w.until([&] { return m.completionscreenShown; }, 2));
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarHighscoreBrauerei"), 3 * 100 + 1500);
  ASSERT_TRUE(w.waitReal([&] { return w.logged("Score abgelehnt"); }));
  EXPECT_TRUE(w.logged("Error While Sending: PostSaveScoreForLevel refused (HTTP status 422"));
  EXPECT_FALSE(w.logged(" Score erfolgreich gepostet "));
  // Checked once before the server's answer and once after it: the refusal must not take back the
  // 1800 points that were stored locally. The screen likewise keeps calling the race won.
  EXPECT_EQ(w.settings.getInt("ValdoreckWompelCarHighscoreBrauerei"), 1800) << "kept locally";
  EXPECT_NE(w.engine->findWithTag("challengeOpponent"), nullptr);
  EXPECT_EQ(w.engine->findWithTag("challengeOpponent")->getComponent<Text>()->text,
            "Wettrennen gegen Wompel-Bot: gewonnen");
}

}  // namespace
}  // namespace wompel
