// Scene files: loading, references, prefabs with overrides, broken files, switching scenes.
#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/SceneLoader.h"
#include "platform/UserFolders.h"
#include "platform/physics/Rigidbody2D.h"
#include "platform/physics/WheelJoint2D.h"
#include "support/CoreTestTypes.h"
#include "support/EngineTestSupport.h"

using namespace wompel;
using test::Holder;

namespace {

// Engine on the test assets, with the test component types registered before a scene is read,
// since the loader refuses a type name it does not know.
struct SceneFixture : ::testing::Test {
  Engine engine{test::optionsWithAssets("platform")};
  void SetUp() override { test::registerCoreTestTypes(engine.types()); }
  // Null both when the path leads nowhere and when the object there has no Holder, so a caller
  // that is not sure of the scene checks before use.
  Holder* holderAt(std::string_view path) {
    GameObject* o = engine.scenes().activeScene().findPath(path);
    return o ? o->getComponent<Holder>() : nullptr;
  }
  // loadScene only schedules the switch, which happens at the end of a frame; without the runFrame
  // the old scene would still be active. A failed ASSERT leaves just this helper, and the calling
  // test runs on.
  void load(std::string_view name) {
    ASSERT_TRUE(engine.scenes().loadScene(name));
    engine.runFrame(0.016f);
  }
};

}  // namespace

TEST_F(SceneFixture, LoadsEveryFieldKindAndResolvesReferences) {
  load("FirstScene");
  Scene& s = engine.scenes().activeScene();
  EXPECT_EQ(s.name(), "FirstScene");
  EXPECT_EQ(s.buildIndex(), 0);
  Holder* h = holderAt("Manager");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->gameObject().tag(), "IngameManager");
  EXPECT_EQ(h->count, 3);
  EXPECT_FLOAT_EQ(h->speed, 2.5f);
  EXPECT_TRUE(h->flag);
  EXPECT_EQ(h->text, "Grüß Gott");
  EXPECT_EQ(h->offset, (Vec3{1, 2, 0}));
  EXPECT_NEAR(h->turn.zDegrees(), 90, 1e-3);
  // Alpha comes from an eight-bit channel: 128 of 255 is about 0.502, not exactly one half.
  EXPECT_NEAR(h->tint.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(h->tint.g, 0);
  EXPECT_EQ(h->mood, test::Mood::Wild);
  EXPECT_EQ(h->numbers, (std::vector<int>{1, 2, 3}));
  // References were resolved before awake; an inactive target still resolves.
  EXPECT_EQ(h->countAtAwake, 3);
  EXPECT_TRUE(h->targetAtAwake);
  EXPECT_EQ(h->target.get(), s.findPath("World/Crate"));
  // A reference to a component is written as the path of an object and resolves to the fitting
  // component there, here a Holder.
  EXPECT_EQ(h->peer.get(), holderAt("Car/FrontWheel"));
  ASSERT_EQ(h->list.size(), 3u);
  EXPECT_EQ(h->list[0].get(), s.findPath("World"));
  // A null entry stays in the list as an empty reference, so the entries after it keep their
  // index.
  EXPECT_FALSE(h->list[1]);
  EXPECT_EQ(h->list[2].get(), s.findPath("Car"));
  ASSERT_EQ(h->entries.size(), 1u);
  EXPECT_EQ(h->entries[0].name, "jump");
  EXPECT_EQ(h->entries[0].where.get(), s.findPath("World"));

  GameObject* crate = s.findPath("World/Crate");
  EXPECT_EQ(crate->layer(), 8);
  // Layers can be given by name; the name must then resolve to the same number that nameToLayer
  // gives.
  EXPECT_EQ(s.findPath("World")->layer(), Layers::nameToLayer("Ground"));
  EXPECT_FALSE(crate->activeSelf());
  EXPECT_NEAR(crate->transform().eulerZ(), 15, 1e-3);
  EXPECT_EQ(s.findPath("World/Bottle")->transform().localScale(), (Vec3{0.5f, 0.5f, 1}));
}

TEST_F(SceneFixture, PrefabPlacementWithOverridesAndPrefabRelativeReferences) {
  load("FirstScene");
  GameObject* car = engine.find("Car");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->tag(), "Player");
  EXPECT_EQ(car->transform().position(), (Vec3{10, 0, 0}));
  Holder* root = car->getComponent<Holder>();
  Holder* wheel = holderAt("Car/FrontWheel");
  // References inside a prefab are looked up from its own root, so they hold although the placed
  // copy is called "Car" in this scene.
  EXPECT_EQ(root->target.get(), car->findChild("FrontWheel"));
  EXPECT_EQ(root->peer.get(), root);
  EXPECT_EQ(wheel->count, 7);  // overridden
  // A reference set by an override belongs to the scene and can reach objects outside the prefab.
  EXPECT_EQ(wheel->target.get(), engine.scenes().activeScene().findPath("World/Bottle"));  // scene-level reference

  // At run time, by name, with the prefab's own name for its root.
  GameObject* spawned = engine.instantiatePrefab("CAR", {1, 2, 0});
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(spawned->name(), "Wompel");
  // The copy points at its own FrontWheel, not at that of the car already placed in the scene.
  EXPECT_EQ(spawned->getComponent<Holder>()->target.get(), spawned->findChild("FrontWheel"));
  LogCapture log(engine.log());
  EXPECT_EQ(engine.instantiatePrefab("nope", {}), nullptr);
  EXPECT_TRUE(log.contains("unknown prefab \"nope\""));
}

TEST_F(SceneFixture, NamesMatchWithoutCaseAndTheFileDeclaresTheName) {
  load("levelsaarbrücken");
  // The active scene carries the spelling declared in its file, not the one the caller passed in.
  EXPECT_EQ(engine.scenes().activeScene().name(), "LevelSaarbrücken");
  EXPECT_EQ(engine.scenes().activeScene().buildIndex(), 1);
  EXPECT_EQ(engine.scenes().buildIndexOf("FIRSTSCENE"), 0);
  // ASCII folding only: a different non-ASCII letter is a different name.
  EXPECT_FALSE(engine.scenes().sceneExists("levelsaarbrucken"));
  // Loading by build index takes the same path as loading by name: scheduled now, switched at the
  // end of the frame.
  ASSERT_TRUE(engine.scenes().loadScene(0));
  engine.runFrame(0.016f);
  EXPECT_EQ(engine.scenes().activeScene().name(), "FirstScene");
}

TEST_F(SceneFixture, ReplacesAtEndOfFrameAndKeepsObjectsMarkedToSurvive) {
  load("FirstScene");
  GameObject* keeper = engine.createObject("AudioManager");
  GameObject* keeperChild = engine.createObject("Channel", keeper);
  engine.dontDestroyOnLoad(keeperChild);  // marks the whole tree
  // A Ref can still be tested once its object is destroyed; a raw pointer could not.
  Ref<GameObject> manager(engine.find("Manager"));
  ASSERT_TRUE(engine.scenes().loadScene("LevelSaarbrücken"));
  EXPECT_TRUE(manager);  // not before the end of the frame
  engine.runFrame(0.016f);
  EXPECT_FALSE(manager);
  EXPECT_NE(engine.find("Start"), nullptr);
  // The same object lives on, not a copy. Its scene pointer, checked next, has to move to the new
  // scene, because the old one is gone.
  EXPECT_EQ(engine.find("AudioManager"), keeper);
  EXPECT_EQ(keeper->scene(), &engine.scenes().activeScene());
  EXPECT_EQ(keeper->findChild("Channel"), keeperChild);
}

TEST_F(SceneFixture, AsyncLoadHeldBackUntilActivationIsAllowed) {
  load("FirstScene");
  auto op = engine.scenes().loadSceneAsync("LevelSaarbrücken");
  // Must be set before the next frame, which could otherwise complete the switch.
  op->allowSceneActivation = false;
  engine.headlessRun(5);
  // Progress halts at 0.9 while activation is held back; the last tenth stands for the switch
  // itself.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_FALSE(op->isDone());
  EXPECT_EQ(engine.scenes().activeScene().name(), "FirstScene");
  op->allowSceneActivation = true;
  engine.runFrame(0.016f);
  EXPECT_TRUE(op->isDone());
  EXPECT_FALSE(op->failed());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(engine.scenes().activeScene().name(), "LevelSaarbrücken");
}

TEST_F(SceneFixture, BrokenOrUnknownSceneLeavesTheCurrentOne) {
  load("FirstScene");
  LogCapture log(engine.log());
  EXPECT_FALSE(engine.scenes().loadScene("broken"));
  EXPECT_FALSE(engine.scenes().loadScene("NoSuchScene"));
  // The asynchronous load reports failure through the operation, which counts as done and failed
  // at once, so a caller that waits for isDone() does not wait for ever.
  auto op = engine.scenes().loadSceneAsync("broken");
  engine.runFrame(0.016f);
  EXPECT_TRUE(op->isDone());
  EXPECT_TRUE(op->failed());
  EXPECT_NE(op->error().find("Thing"), std::string::npos);
  EXPECT_EQ(engine.scenes().activeScene().name(), "FirstScene");
  EXPECT_NE(engine.find("Manager"), nullptr);
  // The message names the file, the object and the field, the three things needed to find the
  // fault in a scene file.
  EXPECT_TRUE(log.contains("broken.json: object \"Thing\": field \"Holder.count\""));
  EXPECT_TRUE(log.contains("Unknown scene \"NoSuchScene\""));
}

TEST_F(SceneFixture, AScheduledLoadUsesTheFilesReadAheadAndUnusedOnesGoAtTheSwitch) {
  load("FirstScene");
  SceneManager& scenes = engine.scenes();
  scenes.readAhead("NoSuchScene");  // ignored
  scenes.readAhead("broken");
  scenes.readAhead("LevelSaarbrücken");
  scenes.readAhead("LevelSaarbrücken");  // once
  // Two and not four: the unknown scene is not taken and the repeated request adds no second
  // entry.
  EXPECT_EQ(scenes.readAheadCount(), 2u);
  {
    // Read ahead or not, a broken file fails with its error and the scene stays.
    LogCapture log(engine.log());
    EXPECT_FALSE(scenes.loadScene("broken"));
    EXPECT_TRUE(log.contains("broken.json: object \"Thing\": field \"Holder.count\""));
  }
  // The failed load has used up the entry for "broken", leaving LevelSaarbrücken.
  EXPECT_EQ(scenes.readAheadCount(), 1u);
  scenes.readAhead("FirstScene");
  scenes.readAhead("broken");
  // One entry was left and two more are asked for, but the count stops at the limit of two.
  // Loading FirstScene then takes its entry and leaves one.
  EXPECT_EQ(scenes.readAheadCount(), SceneManager::kMaxReadAheads);
  ASSERT_TRUE(scenes.loadScene("FirstScene"));
  // The entry is taken when the load is scheduled; the one nobody used stays until the switch.
  EXPECT_EQ(scenes.readAheadCount(), 1u) << "its read-ahead taken";
  engine.runFrame(0.016f);
  EXPECT_EQ(scenes.readAheadCount(), 0u) << "dropped at the switch";
  ASSERT_NE(holderAt("Manager"), nullptr);
  // The same objects as a load without reading ahead.
  scenes.readAhead("LevelSaarbrücken");
  load("LevelSaarbrücken");
  EXPECT_NE(engine.find("Start"), nullptr);
  EXPECT_EQ(scenes.activeScene().name(), "LevelSaarbrücken");
}

namespace {
// One faulty scene text and the error it must give. `objectPath` and `field` are compared whole,
// and empty means the error belongs to no object or no field; `reason` need only occur somewhere
// in the message.
struct BrokenCase {
  const char* what;
  const char* text;
  const char* objectPath;
  const char* field;
  const char* reason;
};
}  // namespace

TEST_F(SceneFixture, BrokenFilesFailWithOneClearError) {
  // Paths count from zero: `{ "volume": true }` is the second record of its list, hence
  // "Holder.entries[1].volume". A placement without a name of its own is reported under the
  // prefab's root name, "Wompel". In the long-text case each "ü" takes two bytes after the
  // one-byte "x", so a cut after an even number of bytes would split a character.
  const BrokenCase cases[] = {
      {"bad JSON", "{ \"format\": 1, \"objects\": [ { \"name\": \"A\" ",  "", "", "bad JSON at line 1"},
      {"bad JSON on a later line", "{ \"format\": 1,\n \"objects\": [\n { \"name\": \"A\", }\n ] }", "", "", "line 3"},
      {"no format", "{ \"objects\": [] }", "", "format", "missing"},
      {"unknown top key", "{ \"format\": 1, \"objekts\": [] }", "", "objekts", "unknown key"},
      {"unknown type",
       R"({ "format": 1, "objects": [ { "name": "A", "children": [ { "name": "B",
            "components": [ { "type": "Nope" } ] } ] } ] })",
       "A/B", "components[0].type", "unknown component type \"Nope\""},
      {"unknown field", R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "cuont": 1 } ] } ] })",
       "A", "Holder.cuont", "unknown field"},
      {"wrong kind", R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "speed": "fast" } ] } ] })",
       "A", "Holder.speed", "expected a number"},
      {"wrong kind inside a list of records",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder",
            "entries": [ { "name": "a" }, { "volume": true } ] } ] } ] })",
       "A", "Holder.entries[1].volume", "expected a number"},
      {"long text cut in the message, between characters",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "count": "xüüüüüüüüüüüüüüüüüüüüüüüüüüüüüü" } ] } ] })",
       "A", "Holder.count", "expected an integer, got \"xüüüüüüüüüüüüüüüüü..."},
      {"integer out of range",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "count": 99999999999 } ] } ] })",
       "A", "Holder.count", "in range"},
      {"unknown enum name",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "mood": "Grumpy" } ] } ] })",
       "A", "Holder.mood", "unknown name \"Grumpy\""},
      {"dangling reference",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "list": [ null, { "ref": "A/Gone" } ] } ] } ] })",
       "A", "Holder.list[1]", "dangling reference: no object \"A/Gone\""},
      {"reference to a missing component",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "peer": { "ref": "B" } } ] },
            { "name": "B" } ] })",
       "A", "Holder.peer", "no fitting component"},
      {"malformed reference",
       R"({ "format": 1, "objects": [ { "name": "A", "components": [ { "type": "Holder", "target": "B" } ] } ] })",
       "A", "Holder.target", "expected {\"ref\""},
      {"unknown layer", R"({ "format": 1, "objects": [ { "name": "A", "layer": "Lava" } ] })", "A", "layer", "unknown layer"},
      {"bad position", R"({ "format": 1, "objects": [ { "name": "A", "position": [1] } ] })", "A", "position", "expected"},
      {"unknown object key", R"({ "format": 1, "objects": [ { "name": "A", "colour": 1 } ] })", "A", "colour", "unknown key"},
      {"unknown prefab", R"({ "format": 1, "objects": [ { "prefab": "bus", "name": "Bus" } ] })", "Bus", "prefab",
       "unknown prefab \"bus\""},
      {"override of a missing object",
       R"({ "format": 1, "objects": [ { "prefab": "car", "overrides": { "Roof": { "active": false } } } ] })", "Wompel",
       "overrides.Roof", "no object \"Roof\""},
      {"override of a missing component",
       R"({ "format": 1, "objects": [ { "prefab": "car", "overrides": { "BackWheel": { "Holder": { "count": 1 } } } } ] })",
       "Wompel/BackWheel", "Holder", "no component Holder"},
      {"not an object", R"({ "format": 1, "objects": [ 5 ] })", "", "", "expected an object description"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      SceneLoader(engine).loadSceneText(c.text, "levelTest.json");
      // Non-fatal, so the remaining cases still run.
      ADD_FAILURE() << "loaded";
    } catch (const SceneLoadError& e) {
      EXPECT_EQ(e.file(), "levelTest.json");
      EXPECT_EQ(e.objectPath(), c.objectPath);
      EXPECT_EQ(e.field(), c.field);
      EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
      EXPECT_NE(std::string(e.what()).find("levelTest.json"), std::string::npos);
      bool repaired = false;
      // validUtf8 sets the flag when it had to mend the text, which would mean the loader cut a
      // message inside a character.
      validUtf8(e.what(), &repaired);
      EXPECT_FALSE(repaired) << "the message is not valid UTF-8: " << e.what();
    }
  }
}

// Whatever a damaged file holds, the loader answers with SceneLoadError and
// nothing else: every cut of a real scene file, and single bytes replaced by
// characters that break the JSON or change a value's kind.
TEST_F(SceneFixture, DamagedCopiesOfARealSceneNeverThrowAnythingElse) {
  const std::string text = engine.resources().readFile("scenes/FirstScene.json").value_or("");
  // Also catches a file that could not be read: value_or turns that into an empty text, which
  // would yield no variants to try.
  ASSERT_GT(text.size(), 500u);
  std::vector<std::string> variants;
  // Starts at length 0, so the empty file is among the cuts.
  for (size_t cut = 0; cut < text.size(); ++cut) variants.push_back(text.substr(0, cut));
  // Each third byte is replaced by seven characters in turn, which keeps the number bearable: a
  // 600-byte file gives 600 cuts and 200 * 7 = 1400 replacements.
  for (size_t at = 0; at < text.size(); at += 3) {
    // The quote and brackets upset the structure, '7' and 'x' can alter a value. '\xC3' opens a
    // two-byte UTF-8 character, so in front of an ASCII byte it leaves invalid text.
    for (char c : {'"', '{', ']', '7', 'x', '\0', '\xC3'}) {
      std::string v = text;
      v[at] = c;
      variants.push_back(std::move(v));
    }
  }
  int loaded = 0;
  for (const std::string& v : variants) {
    try {
      SceneLoader(engine).loadSceneText(v, "cut.json");
      ++loaded;  // some replacements are harmless (inside a text)
    } catch (const SceneLoadError& e) {
      EXPECT_EQ(e.file(), "cut.json");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a SceneLoadError: " << e.what() << "\nfor: " << v;
    }
  }
  // Guards against a loader that accepts nearly everything: with 2000 variants, fewer than 1000
  // may load.
  EXPECT_LT(loaded, static_cast<int>(variants.size()) / 2);
}

// The example of docs/scene-format.md, kept here so the note stays true.
TEST_F(SceneFixture, TheExampleOfTheFormatNoteLoads) {
  load("docexample");
  // The name used to load differs here from the declared one by more than case; the declared one
  // becomes the scene's name.
  EXPECT_EQ(engine.scenes().activeScene().name(), "levelDocExample");
  GameObject* cart = engine.find("Cart");
  ASSERT_NE(cart, nullptr);
  EXPECT_EQ(cart->tag(), "Player");
  auto* joint = cart->findChild("Wheel")->getComponent<WheelJoint2D>();
  ASSERT_NE(joint, nullptr);
  // The joint sits on the child, and its body reference resolves to the Rigidbody2D of the parent.
  EXPECT_EQ(joint->connectedBody(), cart->getComponent<Rigidbody2D>());
  EXPECT_TRUE(joint->useMotor());
  EXPECT_FLOAT_EQ(joint->motor().motorSpeed, -720);
}

TEST_F(SceneFixture, SelfPlacingPrefabIsRefused) {
  // A prefab that places itself would recurse for ever.
  try {
    // Calls the loader directly, because instantiatePrefab answers an unknown prefab with null and
    // a log line, whereas the loader's exception can be inspected.
    SceneLoader(engine).loadPrefab("selfish");
    ADD_FAILURE() << "loaded";
  } catch (const SceneLoadError& e) {
    // The loader ends the recursion at a nesting limit and reports it like other file errors,
    // instead of running out of stack.
    EXPECT_NE(e.reason().find("nested too deeply"), std::string::npos) << e.what();
  }
}
