/*
 * Runs the game one frame at a time and controls the life of its objects and components. New
 * objects enter through attachRoot, whose activity refresh leads to awake and onEnable and puts
 * behaviours into the live_ and pendingStart_ lists that runFrame steps through. Destruction is
 * two-step: destroy marks and queues, and processRemovals tears down and frees at the end of the
 * frame, so callbacks can request removals without pulling objects from under a running loop.
 * Copies and prefabs are built detached and then take the same attachRoot path. Tag lookups use an
 * index kept by tagChanged, with a walk in tree order when that index cannot decide.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/FileSettingsStore.h"
#include "platform/FramePacer.h"
#include "platform/MemorySettingsStore.h"
#include "platform/SceneLoader.h"

namespace wompel {

// Private state the engine's own helpers need.
class EngineInternals {
public:
  static bool destroyQueued(const GameObject& o) { return o.destroyQueued_; }
  static void setActiveInHierarchy(GameObject& o, bool on) { o.activeInHierarchy_ = on; }
};

namespace {
// An installed copy keeps its assets in ../share/wompelcar beside its bin/.
std::string installedAssetDir() {
  // Both filesystem calls take the error code, so a failed lookup gives an empty string instead of
  // throwing. For /opt/game/bin/run, the two parent_path steps lead to /opt/game and the result is
  // /opt/game/share/wompelcar, accepted only if scenes/build.json is there.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  const std::filesystem::path dir = exe.parent_path().parent_path() / "share" / "wompelcar";
  return std::filesystem::is_regular_file(dir / "scenes" / "build.json", ec) ? dir.string() : "";
}

// A given folder, then WOMPEL_ASSET_DIR (an explicit choice wins), then an
// installed copy's own, then the source tree the program was built from.
std::string resolveAssetDir(const std::string& given) {
  if (!given.empty()) return given;
  // A variable that is set but empty counts as unset, and the search goes on.
  if (const char* env = std::getenv("WOMPEL_ASSET_DIR"); env && *env) return env;
  if (std::string installed = installedAssetDir(); !installed.empty()) return installed;
#ifdef WOMPEL_SOURCE_ASSET_DIR
  return WOMPEL_SOURCE_ASSET_DIR;
#else
  return "assets";
#endif
}
}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)) {
  // The resolved folder replaces the option before Resources is built from it below, and options()
  // then reports the folder actually used.
  options_.assetDir = resolveAssetDir(options_.assetDir);
  // A log file that cannot be opened costs only a warning; construction goes on.
  if (!options_.logFile.empty() && !log_.openFile(options_.logFile)) {
    log_.warn("Cannot open the log file " + options_.logFile);
  }
  time_.setFixedDeltaTime(options_.fixedDeltaTime);
  if (options_.settings) {
    settings_ = options_.settings;
  } else if (!options_.settingsFile.empty()) {
    // Opened after the log, so a damaged file being set aside is logged too.
    ownSettings_ = std::make_unique<FileSettingsStore>(
        options_.settingsFile, [this](const std::string& line) { log_.warn(line); }, fileWriter_);
    settings_ = ownSettings_.get();
  } else {
    ownSettings_ = std::make_unique<MemorySettingsStore>();
    settings_ = ownSettings_.get();
  }
  resources_ = std::make_unique<Resources>(options_.assetDir, log_);
  if (options_.registerEngineTypes) registerEngineComponents(types_);
  routines_ = std::make_unique<RoutineScheduler>(*this);
  scenes_ = std::make_unique<SceneManager>(*this);
  scenes_->readBuildList();
}

Engine::~Engine() {
  // Routine frames first (they may hold handles), then the objects with their
  // onDisable/onDestroy while the systems still exist, then the systems.
  routines_->clear();
  scenes_->shutdown();
  // The onDisable and onDestroy calls made by the shutdown can start new routines; these are
  // dropped here, while the systems are still there.
  routines_->clear();
  systems_.clear();
  // Writes made by onDestroy above are saved too. A store handed in belongs to
  // the caller (and may be gone already); its owner saves it.
  if (ownSettings_) ownSettings_->flush();
}

// The engine takes ownership and the returned pointer only borrows. The order of adding is the
// order in which runFrame calls the systems within each step. Because runFrame iterates over
// systems_ directly, a system must not be added from inside one of those hooks.
EngineSystem* Engine::addSystem(std::unique_ptr<EngineSystem> system) {
  if (!system) return nullptr;
  systems_.push_back(std::move(system));
  return systems_.back().get();
}

GameObject* Engine::createObject(std::string name, GameObject* parent) {
  auto owned = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = owned.get();
  attachRoot(std::move(owned), parent);
  return raw;
}

// Hands the tree to its owner, either the parent or the active scene's root list. For a root, the
// scene pointer and the ownership are set before refreshActive, because that call can run awake
// and onEnable, which may already look the object up.
void Engine::attachRoot(std::unique_ptr<GameObject> root, GameObject* parent) {
  GameObject* raw = root.get();
  if (parent) {
    parent->adoptChild(std::move(root));
    return;
  }
  Scene& scene = scenes_->activeScene();
  raw->parent_ = nullptr;
  raw->scene_ = &scene;
  scene.roots_.push_back(std::move(root));
  refreshActive(*raw);
}

namespace {
// Sets the new activity flags of a subtree without callbacks; collects the
// objects whose flag changed, parents before children.
void collectActivity(GameObject& o, bool parentActive, std::vector<GameObject*>& changed);
}  // namespace

void Engine::refreshActive(GameObject& o) { refreshActiveMany({&o}); }

void Engine::refreshActiveMany(const std::vector<GameObject*>& roots) {
  // All flags first, then the callbacks: an awake finds every object of the
  // tree (or of a newly loaded scene) already active.
  std::vector<GameObject*> changed;
  for (GameObject* o : roots) {
    // A root counts as having an active parent only once it belongs to a scene. A tree still being
    // built has neither parent nor scene, so nothing in it becomes active or wakes.
    bool parentActive = o->parent_ ? o->parent_->activeInHierarchy_ : o->scene_ != nullptr;
    collectActivity(*o, parentActive, changed);
  }
  // By index: callbacks may add components and children.
  for (GameObject* o : changed) {
    for (size_t i = 0; i < o->components_.size(); ++i) refreshComponent(*o->components_[i]);
  }
}

namespace {
void collectActivity(GameObject& o, bool parentActive, std::vector<GameObject*>& changed) {
  bool now = o.activeSelf() && parentActive && o.isAlive() && !EngineInternals::destroyQueued(o);
  // An unchanged flag ends the descent, since the children's flags were worked out from that same
  // value. Switching off a child of an already inactive object therefore costs one check and
  // triggers no callbacks.
  if (now == o.activeInHierarchy()) return;
  EngineInternals::setActiveInHierarchy(o, now);
  changed.push_back(&o);
  for (int i = 0; i < o.childCount(); ++i) collectActivity(*o.child(i), now, changed);
}
}  // namespace

// Brings one component in line with its object's activity and its own enabled flag. Awake depends
// on the object alone: a disabled component on an active object gets awake but no onEnable, and
// gets onEnable when it is enabled later. Calling this again without a change does nothing.
void Engine::refreshComponent(Component& c) {
  GameObject& go = *c.gameObject_;
  if (go.activeInHierarchy_ && !c.awoken_ && !c.destroyQueued_) {
    // Set before the call, so that a refresh triggered from inside awake does not run awake a
    // second time.
    c.awoken_ = true;
    c.awake();
  }
  // Worked out after awake, which may have disabled the component or deactivated its object.
  bool want = go.activeInHierarchy_ && c.enabled_ && c.awoken_ && c.isAlive();
  if (want == c.live_) return;
  // Stored before the callbacks, so a nested refresh from onEnable or onDisable compares against
  // the new state and does not repeat the transition.
  c.live_ = want;
  auto* b = c.asBehaviour();
  if (want) {
    if (b) addLive(*b);
    c.onEnable();
  } else {
    if (b) {
      removeLive(*b);
      // Routines end with the object's activity, not with the behaviour's flag.
      if (!go.activeInHierarchy_) routines_->stopAll(*b);
    }
    c.onDisable();
  }
}

// Slots hold the behaviour's index in each list, with a negative value meaning that it is not
// listed. The checks keep a behaviour from being entered twice, and one that has started is never
// queued for start again.
void Engine::addLive(Behaviour& b) {
  if (b.updateSlot_ < 0) {
    b.updateSlot_ = static_cast<int>(live_.size());
    live_.push_back(&b);
  }
  if (!b.started_ && b.startSlot_ < 0) {
    b.startSlot_ = static_cast<int>(pendingStart_.size());
    pendingStart_.push_back(&b);
  }
}

// Clears the entry instead of erasing it, because runFrame and runStarts may be looping over these
// lists by index and the other behaviours' slots must stay right. It does nothing for a behaviour
// that is in neither list, so repeated calls are harmless.
void Engine::removeLive(Behaviour& b) {
  if (b.updateSlot_ >= 0) {
    live_[static_cast<size_t>(b.updateSlot_)] = nullptr;
    b.updateSlot_ = -1;
    ++liveHoles_;
  }
  if (b.startSlot_ >= 0) {
    pendingStart_[static_cast<size_t>(b.startSlot_)] = nullptr;
    b.startSlot_ = -1;
  }
}

// Closes the gaps and renumbers the slots. With [A, null, C] the list becomes [A, C] and C's slot
// goes from 2 to 1. It must not run during a pass over live_, as entries would shift under the
// loop; runFrame calls it after all its passes.
void Engine::compactLive() {
  if (liveHoles_ == 0) return;
  std::erase(live_, nullptr);
  for (size_t i = 0; i < live_.size(); ++i) live_[i]->updateSlot_ = static_cast<int>(i);
  liveHoles_ = 0;
}

size_t Engine::liveBehaviourCount() const { return live_.size() - liveHoles_; }

void Engine::runStarts() {
  // By index: a start may enable further behaviours, which start in this pass too.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Behaviour* b = pendingStart_[i];
    if (!b) continue;
    // The entry and the slot are cleared before start runs, so a start that disables its own
    // behaviour finds no stale slot to clear.
    pendingStart_[i] = nullptr;
    b->startSlot_ = -1;
    if (b->live_ && !b->started_) {
      // Set before the call: a behaviour that switches itself off and on within start is not
      // queued for another one.
      b->started_ = true;
      b->start();
    }
  }
  pendingStart_.clear();
}

void Engine::runFrame(float realDeltaSeconds) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point mark = Clock::now();
  // Stores the time since the previous mark and moves the mark on, so consecutive phases divide
  // the frame without gaps.
  auto phase = [&mark](double& into) {
    const Clock::time_point now = Clock::now();
    into = std::chrono::duration<double>(now - mark).count();
    mark = now;
  };
  time_.beginFrame(realDeltaSeconds);
  input_.beginFrame();
  for (auto& s : systems_) s->beginFrame(*this);
  for (auto& s : systems_) s->afterInput(*this);
  phase(phases_.input);

  const float fixedDt = time_.fixedDeltaTime();
  // Can run several times in a frame or not at all, depending on the scaled time built up.
  while (time_.nextFixedStep()) {
    // The length is taken once per pass, so behaviours enabled during the pass wait for a later
    // one. The list does not shrink meanwhile, as removals only leave nulls, so indices below n
    // stay valid. The started_ test keeps a behaviour from any per-frame call before its start.
    for (size_t i = 0, n = live_.size(); i < n; ++i) {
      if (Behaviour* b = live_[i]; b && b->started_ && (b->calls_ & Behaviour::kCallsFixedUpdate)) b->fixedUpdate();
    }
    for (auto& s : systems_) s->physicsStep(*this, fixedDt);
  }
  time_.endFixedSteps();
  phase(phases_.fixed);

  runStarts();
  phase(phases_.starts);
  for (size_t i = 0, n = live_.size(); i < n; ++i) {
    if (Behaviour* b = live_[i]; b && b->started_ && (b->calls_ & Behaviour::kCallsUpdate)) b->update();
  }
  for (auto& s : systems_) s->afterUpdate(*this);
  routines_->step();
  phase(phases_.update);
  for (size_t i = 0, n = live_.size(); i < n; ++i) {
    if (Behaviour* b = live_[i]; b && b->started_ && (b->calls_ & Behaviour::kCallsLateUpdate)) b->lateUpdate();
  }
  for (auto& s : systems_) s->afterLateUpdate(*this);
  phase(phases_.late);

  // Removals come after the last behaviour pass and before rendering, so the systems draw a scene
  // without the objects destroyed in this frame. Compaction follows the scene step, whose
  // unloading can leave further gaps in live_.
  processRemovals();
  scenes_->endOfFrame();
  compactLive();
  phase(phases_.endOfFrame);
  settings_->flushIfDirty(time_.unscaledTime());
  phase(phases_.settings);
  for (auto& s : systems_) s->render(*this);
  phase(phases_.render);
}

void Engine::headlessRun(int frames, float frameTime) {
  // A quit request lets the current frame finish and prevents the next one.
  for (int i = 0; i < frames && !quit_; ++i) runFrame(frameTime);
}

void Engine::runLoop() {
  FramePacer::Clock clock = FramePacer::systemClock();
  FramePacer pacer(clock);
  double last = clock.now();
  while (!quit_) {
    // Read anew each frame, so a changed target rate applies from the next frame on.
    pacer.setTargetFrameRate(time_.targetFrameRate());
    pacer.frameStarted();
    double start = clock.now();
    // The frame length runs from start to start and so includes the previous wait. The first frame
    // gets a value close to zero.
    runFrame(static_cast<float>(start - last));
    last = start;
    if (!quit_) pacer.wait();
  }
}

void Engine::destroy(GameObject* object, float delaySeconds) {
  if (!object || !object->isAlive()) return;
  if (delaySeconds > 0) {
    // The object is not marked yet, so an immediate destroy can still overtake the delayed one.
    // With the clock at 10 and a delay of 2, the entry falls due at 12.
    delayedRemovals_.push_back({Ref<GameObject>(object), time_.time() + delaySeconds});
    return;
  }
  // The mark keeps an object from being queued twice. It also makes collectActivity treat the
  // object as inactive at the next refresh; until then it goes on receiving its calls.
  if (object->destroyQueued_) return;
  object->destroyQueued_ = true;
  removeObjects_.emplace_back(object);
}

// The mark takes effect at once in that refreshComponent no longer wakes the component; onDisable
// and onDestroy follow in processRemovals.
void Engine::destroy(Component* component) {
  if (!component || !component->isAlive() || component->destroyQueued_) return;
  component->destroyQueued_ = true;
  component->gameObject_->componentsChanged();
  removeComponents_.emplace_back(component);
}

// Ends a component without freeing it. When teardown has already made it leave, live_ is false and
// onDisable is not repeated. A component that never woke gets no onDestroy, and markDead comes
// last so that onDestroy still runs on a living component.
void Engine::teardownComponent(Component& c) {
  c.destroyQueued_ = true;
  c.gameObject_->componentsChanged();
  if (c.live_) {
    c.live_ = false;
    if (auto* b = c.asBehaviour()) removeLive(*b);
    c.onDisable();
  }
  if (auto* b = c.asBehaviour()) {
    removeLive(*b);
    routines_->dropOwner(*b);
  }
  if (c.awoken_) c.onDestroy();
  c.markDead();
}

void Engine::teardown(GameObject& root) {
  // First everything in the tree leaves (onDisable), then onDestroy, so an
  // onDestroy never sees a half-removed sibling still receiving calls.
  std::vector<GameObject*> tree;
  tree.push_back(&root);
  // By index, as the list grows while it is read; parents come before their children.
  for (size_t i = 0; i < tree.size(); ++i) {
    for (auto& ch : tree[i]->children_) tree.push_back(ch.get());
  }
  for (GameObject* o : tree) {
    o->destroyQueued_ = true;
    o->activeInHierarchy_ = false;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.live_) {
        c.live_ = false;
        if (auto* b = c.asBehaviour()) removeLive(*b);
        c.onDisable();
      }
    }
  }
  for (GameObject* o : tree) {
    for (size_t i = 0; i < o->components_.size(); ++i) teardownComponent(*o->components_[i]);
    o->markDead();
  }
}

// Due delayed removals are moved into the normal queue first, so they are carried out in this same
// pass. Components are handled before objects; a component queued by an object's onDestroy waits
// for the next frame, since its loop is over by then.
void Engine::processRemovals() {
  if (!delayedRemovals_.empty()) {
    double now = time_.time();
    for (auto& d : delayedRemovals_) {
      // Without a delay, destroy appends to removeObjects_ and not to the list being iterated
      // here.
      if (d.due <= now) destroy(d.object.get());
    }
    // The same now is used as above, so each entry dropped as due has already been handed over.
    // Entries whose object has gone by other means are dropped too.
    std::erase_if(delayedRemovals_, [now](const DelayedRemoval& d) { return d.due <= now || !d.object; });
  }
  // By index: onDestroy may remove further objects; they go in this pass too.
  for (size_t i = 0; i < removeComponents_.size(); ++i) {
    Component* c = removeComponents_[i].get();
    if (!c) continue;
    teardownComponent(*c);
    auto& list = c->gameObject_->components_;
    // Searched only after the teardown, because its callbacks may have changed the list.
    auto it = std::find_if(list.begin(), list.end(), [c](auto& p) { return p.get() == c; });
    if (it != list.end()) {
      // Taken out of the list first and freed at the end of this block, so the destructor runs
      // when the list is already consistent and c stays usable for the line below.
      std::unique_ptr<Component> doomed = std::move(*it);
      list.erase(it);
      c->gameObject_->componentsChanged();
    }
  }
  removeComponents_.clear();
  for (size_t i = 0; i < removeObjects_.size(); ++i) {
    GameObject* o = removeObjects_[i].get();
    // An empty reference means the object has already gone, for example together with its parent
    // earlier in this loop.
    if (!o) continue;
    teardown(*o);
    auto& owner = o->parent_ ? o->parent_->children_ : o->scene_->roots_;
    auto it = std::find_if(owner.begin(), owner.end(), [o](auto& p) { return p.get() == o; });
    if (it != owner.end()) {
      std::unique_ptr<GameObject> doomed = std::move(*it);
      owner.erase(it);
    }
  }
  removeObjects_.clear();
}

namespace {
// Copies the structure and records each original with its copy, but leaves the field values to the
// caller: a field may refer to an object further down the tree, whose copy does not exist until
// the whole recursion is done.
void cloneInto(Engine& engine, const GameObject& src, GameObject& dst, CopyMap& map,
               std::vector<std::pair<const Component*, Component*>>& components) {
  dst.setTag(src.tagId());
  dst.setLayer(src.layer());
  dst.transform().setLocalPosition(src.transform().localPosition());
  dst.transform().setLocalRotation(src.transform().localRotation());
  dst.transform().setLocalScale(src.transform().localScale());
  map.add(&src, &dst);
  for (int i = 0; i < src.componentCount(); ++i) {
    const Component* c = src.componentAt(i);
    if (!c->isAlive()) continue;
    const ComponentType* type = engine.types().typeOf(*c);
    if (!type) {
      engine.log().warn("Copy of \"" + src.name() + "\" leaves out the unregistered component " +
                        std::string(c->typeName()));
      continue;
    }
    auto copy = type->create();
    copy->setEnabled(c->enabled());
    Component* raw = dst.attachComponent(std::move(copy));
    map.add(c, raw);
    components.emplace_back(c, raw);
  }
  for (int i = 0; i < src.childCount(); ++i) {
    const GameObject* ch = src.child(i);
    if (!ch->isAlive()) continue;
    auto copy = std::make_unique<GameObject>(engine, ch->name());
    copy->setActive(ch->activeSelf());
    GameObject* raw = dst.adoptChild(std::move(copy));
    cloneInto(engine, *ch, *raw, map, components);
  }
}
}  // namespace

// A given position or rotation is in world space, also under a parent. Without a parent, missing
// values come from the original's world transform; with one, the original's local values are kept.
// Returns nullptr for a dead original.
GameObject* Engine::instantiate(const GameObject& original, std::optional<Vec3> position,
                                std::optional<Quat> rotation, GameObject* parent) {
  if (!original.isAlive()) return nullptr;
  // The copy is built detached (nothing awake), gets its field values, and only
  // then joins the scene, so awake sees a complete copy.
  auto root = std::make_unique<GameObject>(*this, original.name() + " (Clone)");
  root->setActive(original.activeSelf());
  CopyMap map;
  std::vector<std::pair<const Component*, Component*>> components;
  cloneInto(*this, original, *root, map, components);
  // Runs with the map complete, so references between any two parts of the tree can be turned to
  // the copies.
  for (auto& [src, dst] : components) {
    if (const ComponentType* type = types_.typeOf(*src)) type->fields.copyObject(src, dst, map);
  }
  Transform& t = root->transform();
  const Transform* pt = parent ? &parent->transform() : nullptr;
  if (!parent && !position) t.setLocalPosition(original.transform().position());
  if (!parent && !rotation) t.setLocalRotation(original.transform().rotation());
  // Under an unrotated, unscaled parent at (10, 0, 0), a position of (12, 0, 0) becomes the local
  // (2, 0, 0). Likewise a world turn of 90 degrees about z under a parent turned by 30 becomes a
  // local 60.
  if (position) t.setLocalPosition(pt ? pt->inverseTransformPoint(*position) : *position);
  if (rotation) t.setLocalRotation(pt ? pt->rotation().inverse() * *rotation : *rotation);
  GameObject* raw = root.get();
  attachRoot(std::move(root), parent);
  return raw;
}

GameObject* Engine::instantiatePrefab(std::string_view prefabName, Vec3 position, GameObject* parent) {
  std::unique_ptr<GameObject> root;
  try {
    root = SceneLoader(*this).loadPrefab(prefabName);
  } catch (const SceneLoadError& e) {
    log_.error(e.what());
    return nullptr;
  }
  const Transform* pt = parent ? &parent->transform() : nullptr;
  root->transform().setLocalPosition(pt ? pt->inverseTransformPoint(position) : position);
  GameObject* raw = root.get();
  attachRoot(std::move(root), parent);
  return raw;
}

// Pushing in reverse makes the stack yield tree order: for roots A (children B, C) and D, the
// visits are A, B, C, D. Inactive objects are visited too, so callers filter them. A dead object
// is skipped with everything below it, and children are pushed after their parent's visit, so
// those added by it are included.
void Engine::forEachObject(const std::function<bool(GameObject&)>& visit) {
  std::vector<GameObject*> stack;
  Scene& scene = scenes_->activeScene();
  for (auto it = scene.roots_.rbegin(); it != scene.roots_.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (!o->isAlive()) continue;
    if (!visit(*o)) return;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
}

void Engine::addObjectWatcher(ObjectWatcher* watcher) {
  // Watchers are borrowed pointers, so one must be removed before it is destroyed. Null and
  // repeated additions are ignored.
  if (watcher && std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) watchers_.push_back(watcher);
}

void Engine::removeObjectWatcher(ObjectWatcher* watcher) { std::erase(watchers_, watcher); }

// Moves the object from one tag's list to the other's. Lists are in order of tagging, not tree
// order, which is why the lookups below cannot simply take the first entry. Emptied lists are
// erased, so a missing key means nobody carries the tag.
void Engine::tagChanged(GameObject& object, TagId from, TagId to) {
  if (from != tags::kUntagged) {
    auto it = tagged_.find(from.value);
    if (it != tagged_.end()) {
      std::erase(it->second, &object);
      if (it->second.empty()) tagged_.erase(it);
    }
  }
  if (to != tags::kUntagged) tagged_[to.value].push_back(&object);
}

namespace {
// Tagged objects that findWithTag may return: alive, active, in the active scene.
template <class Visit>
void forEachFindable(const std::vector<GameObject*>& list, const Scene& active, Visit visit) {
  for (GameObject* o : list) {
    if (o->isAlive() && o->activeInHierarchy() && o->scene() == &active && !visit(*o)) return;
  }
}
}  // namespace

GameObject* Engine::findWithTag(TagId tag) {
  if (tag != tags::kUntagged) {
    auto it = tagged_.find(tag.value);
    if (it == tagged_.end()) return nullptr;
    GameObject* only = nullptr;
    int count = 0;
    forEachFindable(it->second, scenes_->activeScene(), [&](GameObject& o) {
      only = &o;
      // Stops at the second match, which is enough to know that the order matters.
      return ++count < 2;
    });
    if (count < 2) return only;
  }
  // Several (or untagged): the first in tree order.
  GameObject* found = nullptr;
  forEachObject([&](GameObject& o) {
    if (o.activeInHierarchy() && o.tagId() == tag) found = &o;
    return found == nullptr;
  });
  return found;
}

GameObject* Engine::findWithTag(std::string_view tag) {
  std::optional<TagId> id = tags::find(tag);
  return id ? findWithTag(*id) : nullptr;
}

std::vector<GameObject*> Engine::findAllWithTag(TagId tag) {
  std::vector<GameObject*> out;
  if (tag != tags::kUntagged) {
    auto it = tagged_.find(tag.value);
    if (it == tagged_.end()) return out;
    forEachFindable(it->second, scenes_->activeScene(), [&](GameObject& o) {
      out.push_back(&o);
      return out.size() < 2;
    });
    if (out.size() < 2) return out;
    // The entries gathered so far follow the order of tagging, so they are discarded and collected
    // again in tree order.
    out.clear();
  }
  forEachObject([&](GameObject& o) {
    if (o.activeInHierarchy() && o.tagId() == tag) out.push_back(&o);
    return true;
  });
  return out;
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) {
  std::optional<TagId> id = tags::find(tag);
  return id ? findAllWithTag(*id) : std::vector<GameObject*>{};
}

GameObject* Engine::find(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    // The path lookup may return an inactive object, which is filtered here to match the lookup by
    // plain name.
    GameObject* o = scenes_->activeScene().findPath(name);
    return o && o->activeInHierarchy() ? o : nullptr;
  }
  GameObject* found = nullptr;
  forEachObject([&](GameObject& o) {
    if (o.activeInHierarchy() && o.name() == name) found = &o;
    return found == nullptr;
  });
  return found;
}

void Engine::dontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  object->root()->persistent_ = true;
}

}  // namespace wompel
