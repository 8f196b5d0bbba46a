// The opponent's ghost as the race manager reads it (createGhostLists) on the
// real brewery level: a ghost record holding a ghost text. Any reply is either
// read or refused with a std::runtime_error; nothing else may escape, and a
// refused one leaves the stored opponent as it was. The first byte's low bit
// takes the revenge path (the text comes from the stored opponent); its second
// bit plays the ghost that was read for a few physics steps of the race.
#include <memory>
#include <stdexcept>

#include "GameEngine.h"
#include "data/SettingsKeys.h"
#include "platform/GameObject.h"
#include "platform/MemorySettingsStore.h"
#include "platform/SceneManager.h"
#include "net/WebRequest.h"
#include "race/IngameManager.h"

using namespace wompel;

namespace {

struct World {
  MemorySettingsStore settings;
  std::unique_ptr<Engine> engine;

  World() {
    EngineOptions o;
    o.settings = &settings;
    settings.setInt("isMultiplayerActive", 1);
    engine = fuzz::makeGameEngine(o);
    if (!engine->scenes().loadScene("levelBrauerei")) fuzz::fail("the brewery level does not load");
    race();
  }

  // The race manager of the current scene, its race running (after a reload too).
  // A challenge race, so the ghost car takes part; one that has ended (game
  // over, finish) is started again.
  IngameManager& race() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (int i = 0; i < 1500; ++i) {
        GameObject* holder = engine->findWithTag("IngameManager");
        IngameManager* m = holder ? holder->getComponent<IngameManager>() : nullptr;
        if (m && m->level && m->level->activeInHierarchy() && !engine->scenes().switchPending()) return *m;
        if (m && m->wr) m->wr->ghostIsReady = true;  // the challenge waits for its opponent
        engine->runFrame(engine->time().fixedDeltaTime());
      }
      // The race may have left for the map (no opponent) and switched the challenge off.
      settings.setInt("isMultiplayerActive", 1);
      settings.setInt(keys::IsRevenge, 0);
      engine->scenes().loadScene("levelBrauerei");
    }
    GameObject* holder = engine->findWithTag("IngameManager");
    fuzz::fail("the race does not start; scene " + engine->scenes().activeScene().name() +
               (holder ? ", race manager there" : ", no race manager"));
  }
};

World& world() {
  static World* w = new World;  // lives for the whole run
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  World& w = world();
  IngameManager& m = w.race();
  const std::string reply(fuzz::asText(data + 1, size - 1));
  const bool revenge = data[0] & 1;
  const std::string stored = revenge ? reply : std::string("{}");
  w.settings.setString(keys::CurrentGhost, stored);
  w.settings.setInt(keys::IsRevenge, revenge ? 1 : 0);
  m.ghostIsCreated = false;
  try {
    m.createGhostLists(revenge ? std::string("not read") : reply);
    if (!m.ghostIsCreated) fuzz::fail("read without an error, but no ghost created");
    if (m.newGhostRotations.size() != m.newGhostPositions.size()) fuzz::fail("ghost lists differ in length");
  } catch (const std::runtime_error&) {
    if (w.settings.getString(keys::CurrentGhost) != stored) fuzz::fail("a refused ghost changed the stored one");
    return 0;
  }
  if (data[0] & 2) {
    m.step = 0;
    for (int i = 0; i < 3; ++i) w.engine->runFrame(w.engine->time().fixedDeltaTime());
  }
  return 0;
}
