// The novice driver stands for a first-time player: it sees an obstacle only
// once it is on screen and presses jump a reaction time later. Every level
// must be finishable that way, and the brewery without losing a life.
#include <cstdio>
#include <sstream>

#include "AutopilotSupport.h"

namespace wompel::test {
namespace {

struct NoviceCase {
  const char* scene;
  const char* name;
  int livesItMayLose;
};

// The difficulty rises over the map: the brewery forgives nothing it cannot
// teach, the later towns ask for more. docs/levels.md has the measured table.
const NoviceCase kNoviceLevels[] = {
    {"levelBrauerei", "Brauerei", 0},   {"levelVelmarn", "Velmarn", 2},      {"levelTrier", "Trier", 2},
    {"levelSaarbr\xC3\xBC" "cken", "Saarbr\xC3\xBC" "cken", 2},             {"levelKarlsruhe", "Karlsruhe", 2},
    {"levelHeidelberg", "Heidelberg", 2}, {"levelMannheim", "Mannheim", 2}, {"levelMainz", "Mainz", 2},
    {"levelFrankfurt", "Frankfurt", 2},
};

void PrintTo(const NoviceCase& c, std::ostream* os) { *os << c.scene; }

class NoviceLevels : public ::testing::TestWithParam<NoviceCase> {};

TEST_P(NoviceLevels, TheNoviceFinishesWithinItsLives) {
  const NoviceCase& c = GetParam();
  const auto dir = freshDataFolder(std::string("novice-") + c.name);
  AutopilotOptions novice;
  novice.driver = AutopilotDriver::Novice;
  {
    BotRace race(dir, {}, c.scene, false, novice);
    IngameManager& m = race.igm();
    std::ostringstream where;
    int crashes = 0;
    bool wasCrashed = false;
    for (int i = 0; i < 60 * 200 && !m.completionscreenShown && !m.isGameOver; ++i) {
      race.frame();
      if (m.isCrashed && !wasCrashed) {
        ++crashes;
        if (GameObject* car = m.WompelCar.get()) where << " " << static_cast<int>(car->transform().position().x);
      }
      wasCrashed = m.isCrashed;
    }
    std::printf("novice %s: %.1f s, %d lives left, %d jumps, %d crashes at%s\n", c.name, m.time, m.lifes,
                race.autopilot->jumps(), crashes, where.str().c_str());
    EXPECT_TRUE(m.completionscreenShown) << c.name << ": game over, crashes at" << where.str();
    EXPECT_LE(crashes, c.livesItMayLose) << c.name << ": crashes at" << where.str();
    EXPECT_EQ(race.autopilot->somersaults(), 0) << "a newcomer does not know the ramp trick";
    // Three seconds on, the race has said its outcome once.
    race.until([] { return false; }, 180);
    const std::string line = std::string("autopilot: ") + c.name +
                             (m.isGameOver ? std::string(" game over")
                                           : " finished, " + std::to_string(m.lifes) + " lives left");
    int lines = 0;
    for (const std::string& text : race.log->lines())
      if (text.rfind("autopilot: ", 0) == 0) {
        ++lines;
        EXPECT_EQ(text, line);
      }
    EXPECT_EQ(lines, 1);
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(AllNine, NoviceLevels, ::testing::ValuesIn(kNoviceLevels),
                         [](const auto& info) {
                           const std::string name = info.param.scene + 5;
                           return name.find('\xC3') == std::string::npos ? name : std::string("Saarbruecken");
                         });

}  // namespace
}  // namespace wompel::test
