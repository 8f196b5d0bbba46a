// All nine levels, one table: each scene loads and knows its place in the
// catalogue, the autopilot finishes it from a fresh data folder with the
// bookkeeping stored and a golden end state, every obstacle and chasm on it is
// fair, and a picture at a checkpoint shows the town.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "AutopilotSupport.h"
#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "platform/FileSettingsStore.h"
#include "platform/present/Camera.h"
#include "platform/present/ColorText.h"
#include "platform/present/device/Device.h"
#include "platform/present/Picture.h"
#include "platform/present/RenderSystem.h"
#include "platform/present/VideoPlayer.h"
#include "track/JumpWindow.h"

namespace wompel::test {
namespace {

struct LevelCase {
  const char* scene;
  const char* name;  // as the catalogue spells it
  int index;
  const char* track;  // the track prefab
  uint64_t golden;    // end-state hash at the finish line; the test prints a new one
};

const LevelCase kLevels[] = {
    {"levelBrauerei", "Brauerei", 0, "track_brauerei", kBreweryGoldenFinish},
    {"levelVelmarn", "Velmarn", 1, "track_velmarn", 0xdea6863b3f6ec65dull},
    {"levelTrier", "Trier", 2, "track_trier", 0x8a4fe7a3310f0240ull},
    {"levelSaarbr\xC3\xBC" "cken", "Saarbr\xC3\xBC" "cken", 3, "track_saarbruecken", 0xee8c4f04de9fb326ull},
    {"levelKarlsruhe", "Karlsruhe", 4, "track_karlsruhe", 0xfc839c203cd4b5c9ull},
    {"levelHeidelberg", "Heidelberg", 5, "track_heidelberg", 0xe4fd5fcfa097f211ull},
    {"levelMannheim", "Mannheim", 6, "track_mannheim", 0x1a91b3738180573eull},
    {"levelMainz", "Mainz", 7, "track_mainz", 0x992744c647256c75ull},
    {"levelFrankfurt", "Frankfurt", 8, "track_frankfurt", 0x5fc1a9db0bbd7957ull},
};

// Reads the prefab file itself, so the expected geometry doesn't come from the running scene. If
// the file is missing the parser throws, which fails the test.
nlohmann::json readTrack(const LevelCase& c) {
  std::ifstream in(std::string(WOMPEL_TEST_DATA_DIR) + "/../../assets/prefabs/" + c.track + ".json");
  nlohmann::json j;
  in >> j;
  return j;
}

// A chasm: the gap in the ground between two ground pieces.
struct Chasm {
  float left, right;
};

// Picks the root's children whose name starts with "SchluchtGrund" and takes the width from their
// first component, less 0.2. The position is the middle: at x 50 with size 4.2 the width is 4, so
// the chasm runs from 48 to 52.
std::vector<Chasm> chasmsOf(const nlohmann::json& track) {
  std::vector<Chasm> out;
  for (const auto& o : track["root"]["children"]) {
    if (o.value("name", "").rfind("SchluchtGrund", 0) != 0) continue;
    const float x = o["position"][0], w = o["components"][0]["size"][0].get<float>() - 0.2f;
    out.push_back({x - w / 2, x + w / 2});
  }
  return out;
}

std::vector<float> checkpointsOf(const nlohmann::json& track) {
  std::vector<float> out;
  for (const auto& o : track["root"]["children"])
    if (o.value("prefab", "") == "checkpoint") out.push_back(o["position"][0]);
  return out;
}

// Skips the six characters of "track_", so "track_trier" becomes "trier". The tag serves as
// folder, picture and test name; googletest takes only ASCII letters, digits and underscores
// there, which the catalogue's spelling with "ü" would break.
std::string levelTag(const LevelCase& c) { return c.track + 6; }
// googletest finds this by its name and signature; without it a failing case would be printed as
// raw bytes.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.scene; }

class Levels : public ::testing::TestWithParam<LevelCase> {};

// Steps the frames itself rather than through race.until, because crashes, approach speeds and the
// finish state have to be caught in the very frame they occur.
TEST_P(Levels, TheAutopilotFinishesFromAFreshDataFolderWithTheBookkeepingStored) {
  const LevelCase& c = GetParam();
  const auto dir = freshDataFolder("level-" + levelTag(c));
  const std::vector<Chasm> chasms = chasmsOf(readTrack(c));
  // One entry per chasm, in the same order; 0 means not measured yet.
  std::vector<float> approachSpeed(chasms.size(), 0);
  uint64_t hash = 0;
  std::vector<float> crashes;
  float raceTime = 0;
  int32_t finalScore = 0;
  {
    BotRace race(dir, {}, c.scene);
    const std::string sceneName = race.engine->scenes().activeScene().name();
    EXPECT_EQ(raceLevelName(sceneName), c.name) << sceneName;
    EXPECT_EQ(levelIndex(raceLevelName(sceneName)), c.index);
    IngameManager& m = race.igm();
    bool wasCrashed = false, hashed = false;
    // 200 seconds at 60 frames a second, well above the 120 allowed further down, so a race that
    // is merely slow can still finish and fail on its time instead of as stuck.
    for (int i = 0; i < 60 * 200 && !m.completionscreenShown; ++i) {
      race.frame();
      GameObject* car = m.WompelCar.get();
      // A crash lasts several frames; comparing with the frame before notes its place once.
      if (m.isCrashed && !wasCrashed && car) crashes.push_back(car->transform().position().x);
      wasCrashed = m.isCrashed;
      if (car && car->activeInHierarchy()) {
        const float x = car->transform().position().x;
        // The speed is taken in the first frame past a point 6 units before the edge, so for a
        // chasm starting at 48 once x exceeds 42. A later pass after a respawn doesn't overwrite
        // it.
        for (size_t k = 0; k < chasms.size(); ++k)
          if (approachSpeed[k] == 0 && x > chasms[k].left - 6) approachSpeed[k] = car->getComponent<Rigidbody2D>()->velocity().x;
      }
      // Only the first frame after the finish is hashed, since the race runs on until the
      // completion screen.
      if (m.playerHasFinished && !hashed && car) {
        hashed = true;
        hash = finishStateHash(m);
      }
    }
    std::ostringstream where;
    for (float x : crashes) where << " " << static_cast<int>(x);
    // Printed ahead of the assertions, so a run that got stuck shows its figures too.
    std::printf("%s: %.1f s, %d lives, score %d, final %d, %d somersaults, crashes at%s\n", c.name, m.time, m.lifes,
                m.finalScore, m.calculateScore(), race.autopilot->somersaults(), where.str().c_str());
    // The analytics events carry the level's name as the catalogue spells it.
    auto* device = race.engine->system<Device>();
    ASSERT_NE(device, nullptr);
    const std::vector<std::string>& events = device->trackedEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), std::string("started ") + c.name), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), std::string("finished ") + c.name), events.end());
    ASSERT_TRUE(m.completionscreenShown) << c.name << ": stuck at x " << m.lastCheckpoint.x << " with " << m.lifes
                                         << " lives";
    EXPECT_GE(m.lifes, 1);
    raceTime = m.time;
    finalScore = m.finalScore;
    EXPECT_GE(m.time, 60) << c.name;
    EXPECT_LE(m.time, 120) << c.name;
    // Puts the settings on disk, where the separate store below reads them.
    race.engine->settings().flush();
  }
  EXPECT_EQ(hash, c.golden) << c.name << ": new golden value 0x" << std::hex << hash;

  // The bookkeeping, as the next start of the game reads it.
  FileSettingsStore stored(dir / "settings.json");
  const int32_t score = stored.getInt(highscoreKey(c.name));
  EXPECT_GT(score, 0) << c.name << " after " << raceTime << " s, " << finalScore;
  // The folder started empty, so the money is exactly what this one race earned.
  EXPECT_EQ(stored.getInt(keys::Money), score);
  EXPECT_EQ(stored.getInt(keys::HighestLevelCompleted), c.index);

  // Every chasm is crossable at the speed the track gives the car there: a
  // plain jump's air time carries the car's wheelbase over the gap with 0.3 s to spare.
  const float air = airtime(), wheelbase = 1.36f;
  for (size_t k = 0; k < chasms.size(); ++k) {
    const float v = approachSpeed[k], width = chasms[k].right - chasms[k].left;
    // Also keeps the division below away from zero, the value of a chasm the car never reached.
    ASSERT_GT(v, 1) << c.name << ": the car never got to the chasm at " << chasms[k].left;
    // For a gap of 4 at 10 units/s the car needs (4 + 1.36) / 10 = 0.536 s, so the air time must
    // be at least 0.836 s. A slower approach makes the same gap harder.
    EXPECT_GE(air - (width + wheelbase) / v, 0.3f)
        << c.name << ": chasm at " << chasms[k].left << " (" << width << " wide) at " << v << " units/s";
  }
  std::filesystem::remove_all(dir);
}

TEST_P(Levels, EveryPlainObstacleHasAWideJumpWindow) {
  // Static, so the measurements last across the levels run in one process, as does the speed
  // below.
  static std::map<std::string, JumpWindow> measured;  // levels share their obstacle sizes
  const LevelCase& c = GetParam();
  static const float speed = flatSpeed();
  const nlohmann::json track = readTrack(c);
  for (const auto& o : track["root"]["children"]) {
    const std::string prefab = o.value("prefab", "");
    // Moving obstacles are fair by their timing (the autopilot run shows it); chasms by their width.
    if (prefab.rfind("obstacle_", 0) != 0 || prefab == "obstacle_schlucht" || prefab == "obstacle_fass_rolling" ||
        prefab == "obstacle_penguin" || prefab == "obstacle_hund" || prefab == "obstacle_taube")
      continue;
    Vec3 scale{1, 1, 1};
    if (o.contains("scale")) scale = {o["scale"][0].get<float>(), o["scale"][1].get<float>(), 1};
    // Prefab and scale make the key, so obstacles of equal size share one measurement whatever
    // their level or position.
    const std::string key = prefab + " " + std::to_string(scale.x) + " " + std::to_string(scale.y);
    if (!measured.count(key)) measured[key] = jumpWindow(prefab, scale);
    const JumpWindow& w = measured[key];
    EXPECT_GE(w.seconds(speed), 0.3f) << c.name << ": " << o.value("name", "") << " (" << key << ") clear from "
                                      << w.first << " to " << w.last;
  }
}

TEST_P(Levels, APictureAtTheSecondCheckpointShowsSkyGroundAndScenery) {
  const LevelCase& c = GetParam();
  const auto dir = freshDataFolder("shot-" + levelTag(c));
  const nlohmann::json track = readTrack(c);
  const std::vector<float> checkpoints = checkpointsOf(track);
  ASSERT_GE(checkpoints.size(), 3u);
  BotRace race(dir, {}, c.scene, true);
  IngameManager& m = race.igm();
  // Skip the intro, then respawn at the checkpoint as after a crash there.
  auto* intro = m.Intro.get()->getComponentInChildren<VideoPlayer>(true);
  ASSERT_NE(intro, nullptr);
  ASSERT_TRUE(race.until(
      [&] {
        if (intro->frame() < intro->frameCount() - 3) intro->setFrame(intro->frameCount() - 3);
        return m.level.get() && m.level->activeInHierarchy();
      },
      120));
  GameObject* cp = m.level->findChild("Checkpoint2");
  ASSERT_NE(cp, nullptr);
  m.setLatesCheckpoint(cp->transform().position());
  m.crash();
  ASSERT_TRUE(race.until([&] { return !m.isCrashed; }, 300));
  race.until([] { return false; }, 45);
  auto* rs = race.engine->system<RenderSystem>();
  ASSERT_TRUE(rs && rs->gfx());
  rs->drawFrame(*race.engine);
  const std::string path = std::string(WOMPEL_BINARY_DIR) + "/level-" + levelTag(c) + "-checkpoint.png";
  std::string err;
  ASSERT_TRUE(rs->savePng(path, err)) << err;
  std::optional<Picture> pic = Picture::load(path, err);
  ASSERT_TRUE(pic) << err;

  // The camera's sky, the town's layered ground below the car and a busy picture in between.
  Camera* cam = Camera::main(*race.engine);
  ASSERT_NE(cam, nullptr);
  const Color sky = cam->backgroundColor;
  const Vec3 car = m.WompelCar->transform().position();
  // In the top soil, under the grass edge and a city kerb (the car rides about 0.55 above the ground).
  const Vec2 below = cam->worldToScreenPoint({car.x, car.y - 1.4f, 0}).xy();
  const Picture::Rgba ground = pic->at(static_cast<int>(below.x), static_cast<int>(below.y));
  // Deeper down the ground is drawn in darker layers, not as one flat slab.
  const Vec2 deep = cam->worldToScreenPoint({car.x, car.y - 4.9f, 0}).xy();
  const Picture::Rgba layer = pic->at(static_cast<int>(deep.x), static_cast<int>(deep.y));
  EXPECT_LT(layer.r + layer.g + layer.b + 30, ground.r + ground.g + ground.b) << c.name << ": no deeper layer";
  std::string groundHex;
  for (const auto& o : track["root"]["children"])
    if (o.value("name", "") == "Ground") groundHex = o["components"][1]["color"];
  auto near = [](int a, float b) { return std::abs(a - b * 255) < 14; };
  const Color want = parseColorText(groundHex).value_or(Color{});
  EXPECT_TRUE(near(ground.r, want.r) && near(ground.g, want.g) && near(ground.b, want.b))
      << c.name << ": below the car " << int(ground.r) << "," << int(ground.g) << "," << int(ground.b) << " not "
      << groundHex;
  int skyPixels = 0;
  std::set<uint32_t> colours;
  for (int y = 0; y < pic->height; y += 4)
    for (int x = 0; x < pic->width; x += 4) {
      const Picture::Rgba p = pic->at(x, y);
      if (near(p.r, sky.r) && near(p.g, sky.g) && near(p.b, sky.b)) ++skyPixels;
      colours.insert((p.r << 16) | (p.g << 8) | p.b);
    }
  const int samples = (pic->height / 4) * (pic->width / 4);
  EXPECT_GT(skyPixels, samples / 10) << c.name << ": little sky";
  EXPECT_GT(colours.size(), 200u) << c.name << ": a flat picture";
  race.quit();
  std::filesystem::remove_all(dir);
}

// Gives names such as AllNine/Levels.EveryPlainObstacleHasAWideJumpWindow/trier, so a filter can
// run a single level.
INSTANTIATE_TEST_SUITE_P(AllNine, Levels, ::testing::ValuesIn(kLevels),
                         [](const ::testing::TestParamInfo<LevelCase>& info) { return levelTag(info.param); });

}  // namespace
}  // namespace wompel::test
