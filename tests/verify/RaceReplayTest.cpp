#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "verify/RaceReplay.h"
#include "verify/RunVerification.h"

namespace wompel {
namespace {

std::string assets() { return WOMPEL_SOURCE_ASSET_DIR; }

TEST(RaceReplay, AnAutopilotRaceOfTheBreweryComesOutTheSame) {
  const RecordedRace race = recordAutopilotRace(assets(), "levelBrauerei", GhostEquipment{});
  ASSERT_TRUE(race.finished) << race.error;
  auto inputs = parseRaceInputs(race.inputs);
  ASSERT_TRUE(inputs) << inputs.error();
  const ReplayOutcome again = replayRace(assets(), "levelBrauerei", GhostEquipment{}, *inputs);
  ASSERT_TRUE(again.finished) << again.error;
  EXPECT_EQ(again.points, race.points);
  EXPECT_EQ(again.ghost, race.ghost);
  // The re-run's own record: the same frames and inputs (its clock is its own).
  EXPECT_EQ(again.recorded.frames, inputs->frames);
  EXPECT_EQ(again.recorded.events, inputs->events);
}

}  // namespace
}  // namespace wompel
