// The ghost text of the race manager: the writer's exact form from this run's
// samples and the stored equipment, and the reader with the stored opponent,
// the revenge hand-over, the reload case and every error it must refuse.
#include "RaceTestSupport.h"
#include "data/SettingsKeys.h"
#include "net/protocol/GhostJson.h"

namespace wompel {
namespace {

using test::RaceWorld;
using test::ghostRecord;

// The text is two JSON arrays parted by ROTATION, then the equipment as a word and a number four
// times over. Numbers keep their exact spelling: whole values carry ".0", small ones an exponent
// such as 1.5E-05, and 0.70710677f comes out as 0.7071068. The writer is compared with this string
// and the reader is fed it, so a change of format has to hold in both directions.
const std::string kTwoSamples =
    "[{\"x\":3.0,\"y\":-2.0,\"z\":0.0},{\"x\":1.5E-05,\"y\":0.5,\"z\":0.0}]ROTATION"
    "[{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0},{\"x\":0.0,\"y\":0.0,\"z\":0.7071068,\"w\":0.7071068}]"
    "WHEELS2SPOILER1EXHAUST3SKIN0";

TEST(RaceGhost, WriterUsesTheRunsSamplesAndTheEquipmentStoredNow) {
  RaceWorld w;
  IngameManager& m = w.igm();
  m.ghostPositionList = {{3, -2, 0}, {1.5e-5f, 0.5f, 0}};
  m.ghostRotationList = {Quat{}, Quat{0, 0, 0.70710677f, 0.70710677f}};
  w.settings.setInt(keys::CurrentWheels, 2);
  w.settings.setInt(keys::CurrentSpoiler, 1);
  w.settings.setInt(keys::CurrentExhaust, 3);
  w.settings.setInt(keys::CurrentSkin, 0);
  m.refactorGhost();
  EXPECT_EQ(m.ghostStringToApi, kTwoSamples);

  // Empty sample lists still give two array brackets, and the second call reads the settings again
  // instead of keeping the equipment of the first. The skin is still 0 from above.
  m.ghostPositionList.clear();
  m.ghostRotationList.clear();
  w.settings.setInt(keys::CurrentWheels, 0);
  w.settings.setInt(keys::CurrentSpoiler, 0);
  w.settings.setInt(keys::CurrentExhaust, 0);
  m.refactorGhost();
  EXPECT_EQ(m.ghostStringToApi, "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0");
}

// A damaged stored index: the car shows the bare part, and that is what goes up,
// so the server keeps the run and every challenger can dress its ghost car.
TEST(RaceGhost, AStoredIndexWithoutAVariantIsWrittenAsTheBarePart) {
  // The four indices are judged one by one: 999 and -7 turn to 0 while exhaust 3 and skin 2 beside
  // them stay. Skin 3 is kept and 4 is not, which marks the upper end.
  struct Case {
    int32_t wheels, spoiler, exhaust, skin;
    const char* tail;
  } cases[] = {
      {7, 0, 0, 0, "WHEELS0SPOILER0EXHAUST0SKIN0"},
      {999, -7, 3, 2, "WHEELS0SPOILER0EXHAUST3SKIN2"},
      {2, 3, 3, 4, "WHEELS2SPOILER3EXHAUST3SKIN0"},
      {2, 3, 3, 3, "WHEELS2SPOILER3EXHAUST3SKIN3"},
  };
  // One world serves all four cases, so the text must be built afresh on each call; appending to
  // the last one would fail from the second case on.
  RaceWorld w;
  IngameManager& m = w.igm();
  for (const Case& c : cases) {
    w.settings.setInt(keys::CurrentWheels, c.wheels);
    w.settings.setInt(keys::CurrentSpoiler, c.spoiler);
    w.settings.setInt(keys::CurrentExhaust, c.exhaust);
    w.settings.setInt(keys::CurrentSkin, c.skin);
    m.refactorGhost();
    EXPECT_EQ(m.ghostStringToApi, std::string("[]ROTATION[]") + c.tail);
  }
}

TEST(RaceGhost, TheRaceRecordsOneSamplePerPhysicsStepWhileTheTrackIsActive) {
  RaceWorld w;
  IngameManager& m = w.igm();
  w.frames(50);
  EXPECT_TRUE(m.ghostPositionList.empty()) << "nothing during the intro";
  ASSERT_TRUE(w.runIntro());
  // The count is taken after the intro and compared as a difference, so samples recorded before
  // this point do not matter. One frame of the test world gives one sample.
  const size_t before = m.ghostPositionList.size();
  w.frames(100);
  EXPECT_EQ(m.ghostPositionList.size(), before + 100);
  EXPECT_EQ(m.ghostRotationList.size(), m.ghostPositionList.size());
  // Taken before the step moves the car on.
  EXPECT_NEAR(m.ghostPositionList.back().x, w.car()->transform().position().x, 0.3f);
  m.crash();  // the countdown records too, where the car stood
  w.frames(20);
  // 100 samples while driving plus 20 during the countdown after the crash.
  EXPECT_EQ(m.ghostPositionList.size(), before + 120);
}

// True when the child at the index is active and its siblings are all off, so a second variant
// left on fails as well. An index that no child has passes only if no child is active.
bool shows(GameObject* holder, int index) {
  for (int i = 0; i < holder->childCount(); ++i) {
    if (holder->child(i)->activeSelf() != (i == index)) return false;
  }
  return true;
}

TEST(RaceGhost, ReaderFillsTheOpponentDressesTheGhostAndStoresTheRecord) {
  RaceWorld w;
  IngameManager& m = w.igm();
  const std::string reply = ghostRecord(kTwoSamples);
  m.createGhostLists(reply);
  EXPECT_TRUE(m.ghostIsCreated);
  ASSERT_EQ(m.newGhostPositions.size(), 2u);
  EXPECT_EQ(m.newGhostPositions[0], (Vec3{3, -2, 0}));
  // The rotation went through decimal text, so it is compared with a float tolerance; the
  // positions 3, -2 and 0 are exact.
  EXPECT_FLOAT_EQ(m.newGhostRotations[1].z, 0.7071068f);
  GameObject* ghost = m.wompelGhost.get();
  ASSERT_NE(ghost, nullptr);
  // The ghost car's holders stand in another order than the text: child 1 is the spoiler, 2 the
  // exhaust, 3 the paint. Children 4 and 5 both carry wheels and must show the same variant.
  EXPECT_TRUE(shows(ghost->child(1), 1)) << "spoiler";
  EXPECT_TRUE(shows(ghost->child(2), 3)) << "exhaust";
  EXPECT_TRUE(shows(ghost->child(3), 0)) << "paint";
  EXPECT_TRUE(shows(ghost->child(4), 2) && shows(ghost->child(5), 2)) << "wheels";
  // The whole reply is stored, not just the ghost text inside it, because a revenge race reads the
  // setting back as a full record.
  EXPECT_EQ(w.settings.getString(keys::CurrentGhost), reply);

  // A second reading changes nothing once the ghost is created.
  m.createGhostLists(ghostRecord("[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0"));
  EXPECT_EQ(m.newGhostPositions.size(), 2u);
}

TEST(RaceGhost, EquipmentIsTakenByPositionAndAnEmptyTrackIsRead) {
  RaceWorld w;
  IngameManager& m = w.igm();
  // The words only part the pieces. After the two arrays come 1, 2, 0, 1, taken as wheels,
  // spoiler, exhaust and paint, although the words beside them say otherwise.
  m.createGhostLists(ghostRecord("[]ROTATION[]SKIN1EXHAUST2SPOILER0WHEELS1"));
  EXPECT_TRUE(m.ghostIsCreated);
  EXPECT_TRUE(m.newGhostPositions.empty());
  GameObject* ghost = m.wompelGhost.get();
  EXPECT_TRUE(shows(ghost->child(4), 1)) << "wheels from the third piece";
  EXPECT_TRUE(shows(ghost->child(1), 2)) << "spoiler from the fourth";
  EXPECT_TRUE(shows(ghost->child(2), 0)) << "exhaust from the fifth";
  EXPECT_TRUE(shows(ghost->child(3), 1)) << "paint from the sixth";
}

TEST(RaceGhost, ARevengeRaceReadsTheStoredOpponent) {
  RaceWorld w;
  IngameManager& m = w.igm();
  const std::string stored = ghostRecord(kTwoSamples, "Bernd#1");
  w.settings.setString(keys::CurrentGhost, stored);
  w.settings.setInt(keys::IsRevenge, 1);
  // The reply differs from the stored record in nickname and in sample count (none against two),
  // so either check tells which of them was read.
  m.createGhostLists(ghostRecord("[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0", "Carla#2"));
  EXPECT_EQ(m.newGhostPositions.size(), 2u) << "the stored opponent, not the reply";
  EXPECT_EQ(m.ghosty.nickname, "Bernd#1");
  // The flag is used up by the reading, while the stored record stays.
  EXPECT_EQ(w.settings.getInt(keys::IsRevenge), 0);
  EXPECT_EQ(w.settings.getString(keys::CurrentGhost), stored) << "kept for the next revenge";
}

TEST(RaceGhost, TheEmptyGhostReloadsTheLevel) {
  RaceWorld w;
  IngameManager* first = &w.igm();
  // Two empty arrays with no equipment after them are the case that reloads the level; with
  // equipment, as in the tests above, an empty track is simply read.
  first->createGhostLists(ghostRecord("[]ROTATION[]"));
  EXPECT_TRUE(first->ghostIsCreated) << "the reading goes on meanwhile";
  EXPECT_TRUE(first->newGhostPositions.empty());
  EXPECT_TRUE(w.until([&] { return w.engine->findWithTag("IngameManager") &&
                                   &w.igm() != first; }, 300)) << "the level begins anew";
}

TEST(RaceGhost, ReaderErrorsLeaveTheStoredOpponentAlone) {
  struct Case {
    std::string reply;
    const char* why;
  };
  // A valid equipment tail, so the cases that use it fail for the part they damage and not for the
  // tail.
  const std::string eq = "WHEELS0SPOILER0EXHAUST0SKIN0";
  for (const Case& c : {Case{"{not json", "not JSON"}, Case{"[1,2]", "not a Ghost record"},
                        Case{ghostRecord("garbage"), "one piece"}, Case{ghostRecord("[]ROTATION[]WHEELS1SPOILER2"), "four pieces"},
                        Case{ghostRecord("[]ROTATION[]WHEELSxSPOILER0EXHAUST0SKIN0"), "equipment not a number"},
                        Case{ghostRecord("[]ROTATION[]WHEELS9SPOILER0EXHAUST0SKIN0"), "no wheel variant 9"},
                        Case{ghostRecord("[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN7"), "no paint variant 7"},
                        Case{ghostRecord("{\"x\":1}ROTATION[]" + eq), "positions not an array"},
                        Case{ghostRecord("[{\"x\":1,\"y\":2,\"z\":3}]ROTATION[]" + eq), "fewer rotations than positions"},
                        Case{ghostRecord("[]ROTATION[]" + eq, "Anna"), "nickname without #"}}) {
    RaceWorld w;
    IngameManager& m = w.igm();
    // "before" is no record at all, so a write to the setting on the way to the error would show.
    // The revenge flag is not set, so it is the reply that gets read.
    w.settings.setString(keys::CurrentGhost, "before");
    EXPECT_THROW(m.createGhostLists(c.reply), std::runtime_error) << c.why;
    EXPECT_FALSE(m.ghostIsCreated) << c.why;
    EXPECT_EQ(w.settings.getString(keys::CurrentGhost), "before") << c.why;
  }
}

TEST(RaceGhost, TheSameInputsRecordTheSameRun) {
  // Ghosts are replayed sample by sample on other machines: the level must play out the same way.
  auto run = [] {
    RaceWorld w;
    EXPECT_TRUE(w.runIntro());
    for (int i = 0; i < 900; ++i) {
      // Jumps fall at steps 40, 190, 340, 490, 640 and 790. The key is booked for the coming
      // frame, so it must be pressed before that frame is run.
      if (i % 150 == 40) w.input->press(w.nextFrame(), Key::Space);
      w.frames(1);
    }
    return w.igm().ghostPositionList;
  };
  const std::vector<Vec3> a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  // Exact equality, with no tolerance: a difference in the last bit of one sample already counts
  // as another run.
  EXPECT_TRUE(a == b);
  // Two runs in which the car never got going would be equal too, so the distance is checked as
  // well.
  EXPECT_GT(a.back().x, 50.0f);
}

}  // namespace
}  // namespace wompel
