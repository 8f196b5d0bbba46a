#pragma once
// The engine context: one per run (no global singletons). It owns the scene,
// the clocks, the log, the systems, and it runs the frame.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/Math.h"
#include "platform/BackgroundFileWriter.h"
#include "platform/Behaviour.h"
#include "platform/EngineSystem.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Routine.h"
#include "platform/SceneManager.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

namespace wompel {

struct EngineOptions {
  std::string assetDir;            // empty: WOMPEL_ASSET_DIR, else the source tree's assets
  SettingsStore* settings = nullptr;  // not owned; wins over settingsFile
  // With no `settings`: the engine keeps its own file store here, its warnings
  // in the engine's log. Both empty: an in-memory store.
  std::filesystem::path settingsFile;
  bool headless = true;
  float fixedDeltaTime = 0.02f;
  std::string logFile;             // empty: stderr only
  bool registerEngineTypes = true; // registerEngineComponents on the engine's registry
  // An asynchronous scene load reads its files on a worker thread. True: the
  // frame that started it waits for the read at its end, so frame counts are the
  // same on every run (tests, headless runs). The window sets false and keeps
  // drawing (the loading overlay) while the scene is read.
  bool waitForBackgroundReads = true;
  // Files saved during frames (settings, send queue) are written on a worker
  // thread (fileWriter()). True: where the game goes on only once a file is on
  // disk (the send queue sends a write only then), the frame waits for it, so
  // frame counts do not depend on the disk. The window sets false.
  bool waitForBackgroundWrites = true;
};

class Engine {
public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Time& time() { return time_; }
  SceneManager& scenes() { return *scenes_; }
  Log& log() { return log_; }
  Resources& resources() { return *resources_; }
  SettingsStore& settings() { return *settings_; }
  // Saves files off the frame: the settings file, the send queue (one worker thread).
  const std::shared_ptr<BackgroundFileWriter>& fileWriter() const { return fileWriter_; }
  TypeRegistry& types() { return types_; }
  Input& input() { return input_; }
  RoutineScheduler& routines() { return *routines_; }
  const EngineOptions& options() const { return options_; }
  bool headless() const { return options_.headless; }

  // A registered system of that type, or nullptr.
  template <class S>
  S* system() const {
    for (auto& s : systems_) {
      if (auto* t = dynamic_cast<S*>(s.get())) return t;
    }
    return nullptr;
  }
  EngineSystem* addSystem(std::unique_ptr<EngineSystem> system);
  size_t systemCount() const { return systems_.size(); }
  template <class S, class... Args>
  S* emplaceSystem(Args&&... args) {
    auto owned = std::make_unique<S>(std::forward<Args>(args)...);
    S* raw = owned.get();
    addSystem(std::move(owned));
    return raw;
  }

  // State game code keeps for the whole run of this engine, such as a shared
  // instance that survives scene changes: a T made on first use, gone with the
  // engine (never shared between engines, unlike a static).
  template <class T>
  T& runState() {
    auto& slot = runState_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // A new object in the active scene (or under parent).
  GameObject* createObject(std::string name, GameObject* parent = nullptr);
  // Takes effect at the end of the frame (or after the delay, scaled time).
  // Children go with their parent; onDestroy is called for awake components.
  void destroy(GameObject* object, float delaySeconds = 0);
  void destroy(Component* component);
  // Copies the tree with every component and field value; references into the
  // tree point at the copies. The copy's root is named original + " (Clone)".
  GameObject* instantiate(const GameObject& original, std::optional<Vec3> position = {},
                          std::optional<Quat> rotation = {}, GameObject* parent = nullptr);
  // A prefab from assets/prefabs; nullptr (and a log line) if it is absent or broken.
  GameObject* instantiatePrefab(std::string_view prefabName, Vec3 position, GameObject* parent = nullptr);

  // First active object with the tag, in tree order. The engine keeps a list
  // per tag, so this does not walk the scene (unless several objects carry it).
  GameObject* findWithTag(TagId tag);
  GameObject* findWithTag(std::string_view tag);
  std::vector<GameObject*> findAllWithTag(TagId tag);
  std::vector<GameObject*> findAllWithTag(std::string_view tag);
  // An active object by name ("a/b" for a path from a root).
  GameObject* find(std::string_view name);
  template <class T>
  T* findObjectOfType() {
    T* found = nullptr;
    forEachObject([&](GameObject& o) {
      if (!found && o.activeInHierarchy()) found = o.getComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> findObjectsOfType() {
    std::vector<T*> out;
    forEachObject([&](GameObject& o) {
      if (o.activeInHierarchy()) {
        for (T* t : o.getComponents<T>()) out.push_back(t);
      }
      return true;
    });
    return out;
  }
  // Visits every object of the active scene in tree order; stop by returning false.
  void forEachObject(const std::function<bool(GameObject&)>& visit);
  // The object (its root, for a child) moves on to the next scene.
  void dontDestroyOnLoad(GameObject* object);

  // One whole frame:
  //   systems' beginFrame (input) -> as many fixed steps as the scaled time allows
  //   (each: fixedUpdate, systems' physicsStep with trigger reports) -> start of new
  //   behaviours -> update -> systems' afterUpdate -> routines, then due delayed
  //   calls -> lateUpdate -> systems' afterLateUpdate -> end-of-frame removals ->
  //   a finished scene switch -> the settings store's flushIfDirty -> systems' render.
  void runFrame(float realDeltaSeconds);
  // Seconds each part of the last frame took (a slow frame's log line names them).
  struct FramePhases {
    double input = 0, fixed = 0, starts = 0, update = 0, late = 0, endOfFrame = 0, settings = 0, render = 0;
  };
  const FramePhases& lastFramePhases() const { return phases_; }
  // Runs frames of a fixed real length without sleeping (tests, headless runs).
  void headlessRun(int frames, float frameTime = 1.0f / 60.0f);
  // Runs until quit, measuring real time and sleeping down to the target frame rate.
  void runLoop();
  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

  // Number of behaviours receiving per-frame calls (for tests and benchmarks).
  size_t liveBehaviourCount() const;

  // Told when an object's transform or layer changes (everything below it
  // moves along). The render system's visibility index and the physics
  // system's colliders follow moves so, without looking at what stays put.
  class ObjectWatcher {
  public:
    virtual ~ObjectWatcher() = default;
    virtual void objectChanged(GameObject& object) = 0;
  };
  void addObjectWatcher(ObjectWatcher* watcher);
  void removeObjectWatcher(ObjectWatcher* watcher);

  // Internal (GameObject, scenes, loader).
  uint64_t nextTransformStamp() { return ++transformStamp_; }
  void objectChanged(GameObject& object) {
    for (ObjectWatcher* w : watchers_) w->objectChanged(object);
  }
  void attachRoot(std::unique_ptr<GameObject> root, GameObject* parent);
  void refreshActive(GameObject& object);
  void refreshActiveMany(const std::vector<GameObject*>& roots);
  void refreshComponent(Component& component);
  void tagChanged(GameObject& object, TagId from, TagId to);

private:
  friend class EngineInternals;
  friend class SceneManager;

  void addLive(Behaviour& b);
  void removeLive(Behaviour& b);
  void compactLive();
  void runStarts();
  void processRemovals();
  void teardown(GameObject& object);
  void teardownComponent(Component& c);

  EngineOptions options_;
  Log log_;
  Time time_;
  Input input_;
  TypeRegistry types_;
  // Objects by tag ("Untagged" left out); before the scenes, so it outlives them.
  std::unordered_map<uint32_t, std::vector<GameObject*>> tagged_;
  std::shared_ptr<BackgroundFileWriter> fileWriter_ = std::make_shared<BackgroundFileWriter>();
  std::unique_ptr<SettingsStore> ownSettings_;
  SettingsStore* settings_ = nullptr;
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;

  std::vector<Behaviour*> live_;          // active and enabled; nullptr = removed this frame
  size_t liveHoles_ = 0;
  std::vector<Behaviour*> pendingStart_;  // nullptr = removed before its start
  std::vector<Ref<GameObject>> removeObjects_;
  std::vector<Ref<Component>> removeComponents_;
  struct DelayedRemoval {
    Ref<GameObject> object;
    double due;
  };
  std::vector<DelayedRemoval> delayedRemovals_;
  uint64_t transformStamp_ = 0;
  std::vector<ObjectWatcher*> watchers_;
  bool quit_ = false;
  FramePhases phases_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> runState_;
};

}  // namespace wompel
