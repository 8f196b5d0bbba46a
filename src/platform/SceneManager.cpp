/*
 * Carries out scene switches at the end of a frame. A load request fills the single pending_ slot,
 * either with objects built at once or with a read running on a worker thread. endOfFrame finishes
 * that read, holds the result while allowSceneActivation is false, then passes it to activate,
 * which tears down the old scene and fills the new one. Workers hand back file contents through a
 * future, and the objects are built from them by the thread that calls loadScene or endOfFrame.
 * Read-aheads wait in their own list, keyed by file path, until prepare takes one or a scene is
 * activated.
 */
#include "platform/SceneManager.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <optional>

#include "platform/Engine.h"
#include "platform/SceneLoader.h"

namespace wompel {

// Counts dead objects too, so index i here need not match position i in roots(), which leaves them
// out.
GameObject* Scene::root(int i) const {
  if (i < 0 || i >= rootCount()) return nullptr;
  return roots_[static_cast<size_t>(i)].get();
}

std::vector<GameObject*> Scene::roots() const {
  std::vector<GameObject*> out;
  for (auto& r : roots_) {
    if (r->isAlive()) out.push_back(r.get());
  }
  return out;
}

GameObject* Scene::findPath(std::string_view path) const {
  size_t slash = path.find('/');
  // Without a slash, substr(0, npos) is the whole path. "map/car/wheel" looks for a root "map" and
  // asks it for "car/wheel".
  std::string_view first = path.substr(0, slash);
  for (auto& r : roots_) {
    if (!r->isAlive() || r->name() != first) continue;
    if (slash == std::string_view::npos) return r.get();
    // Root names may repeat: a root without the child does not end the search, the next one of
    // that name is tried.
    if (GameObject* found = r->findChild(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

namespace {
// What the worker of an asynchronous load hands back.
struct ReadResult {
  // Empty means the read failed, and error then holds the text to report.
  std::optional<SceneFiles> files;
  std::string error;
};

// Share of the reported progress that reading the files takes; building the
// objects on the main thread brings it to 0.9.
constexpr float kReadShare = 0.8f;

// Reads and parses the scene's files on a worker thread; `progress` may be null.
std::future<ReadResult> readInBackground(const Resources& resources, std::string path,
                                         std::shared_ptr<std::atomic<float>> progress,
                                         std::shared_ptr<std::atomic<bool>> cancel) {
  // `resources` outlives the scene manager and its reads.
  return std::async(std::launch::async, [&resources, path = std::move(path), progress, cancel] {
    ReadResult r;
    try {
      std::function<void(float)> report;
      // Relaxed order is enough, since the number is only shown as progress; the files themselves
      // are handed over by the future.
      if (progress) report = [&](float f) { progress->store(f, std::memory_order_relaxed); };
      r.files = readSceneFiles(resources, path, report, cancel.get());
    } catch (const std::exception& e) {
      // A SceneLoadError keeps its own message; other exceptions get the path put in front.
      // Catching here lets finishRead treat a failed read as a plain result.
      r.error = dynamic_cast<const SceneLoadError*>(&e) ? e.what() : path + ": cannot be loaded: " + e.what();
    }
    return r;
  });
}
}  // namespace

// A requested load in one of two states. While parsed is false, read holds the worker's future;
// once it is true, loaded and buildIndex are filled and only the activation is left. op is null
// for a load started by loadScene.
struct SceneManager::Pending {
  std::string requested;
  std::shared_ptr<AsyncOperation> op;
  bool parsed = false;
  LoadedScene loaded;
  int buildIndex = -1;
  // Asynchronous loads read and parse their files on a worker thread.
  std::future<ReadResult> read;
  std::shared_ptr<std::atomic<float>> readProgress = std::make_shared<std::atomic<float>>(0.0f);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

  ~Pending() {
    // A superseded read stops between files; the future's destructor waits for it.
    cancel->store(true);
  }
};

// A read without a request to switch. It is matched by the resolved file path, so different names
// for the same file share one entry.
struct SceneManager::ReadAhead {
  std::string path;
  std::future<ReadResult> read;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  ~ReadAhead() { cancel->store(true); }
};

SceneManager::SceneManager(Engine& engine) : engine_(engine), active_(std::make_unique<Scene>()) {}

SceneManager::~SceneManager() { shutdown(); }

void SceneManager::readBuildList() {
  buildList_.clear();
  std::string path = engine_.resources().assetPath("scenes/build.json");
  auto text = engine_.resources().readFile("scenes/build.json");
  if (!text) return;
  // With exceptions turned off, a syntax error gives a discarded value, tested next.
  auto j = Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_array()) {
    engine_.log().error(path + ": expected a JSON list of scene names");
    return;
  }
  for (auto& e : j) {
    if (!e.is_string()) {
      engine_.log().error(path + ": expected a JSON list of scene names, got " + detail::describe(e));
      // One bad entry empties the whole list: positions are the build indices, so leaving out a
      // single entry would shift all those after it.
      buildList_.clear();
      return;
    }
    buildList_.push_back(e.get<std::string>());
  }
}

// The first match wins if a name is listed twice.
int SceneManager::buildIndexOf(std::string_view name) const {
  for (size_t i = 0; i < buildList_.size(); ++i) {
    if (equalsIgnoreCase(buildList_[i], name)) return static_cast<int>(i);
  }
  return -1;
}

bool SceneManager::sceneExists(std::string_view name) const { return !engine_.resources().scenePath(name).empty(); }

bool SceneManager::switchPending() const { return pending_ != nullptr; }

// Fills `into` completely on success. The caller must have set into.requested, because a
// read-ahead is finished by finishRead, which looks up the build index by that name.
bool SceneManager::prepare(std::string_view name, Pending& into, std::string& error) {
  std::string path = engine_.resources().scenePath(name);
  if (path.empty()) {
    error = "Unknown scene \"" + std::string(name) + "\"";
    return false;
  }
  if (takeReadAhead(path, into)) return true;
  try {
    into.loaded = SceneLoader(engine_).loadSceneFile(path);
  } catch (const SceneLoadError& e) {
    error = e.what();
    return false;
  }
  into.buildIndex = buildIndexOf(name);
  into.parsed = true;
  return true;
}

void SceneManager::readAhead(std::string_view name) {
  std::string path = engine_.resources().scenePath(name);
  if (path.empty()) return;
  // Tested before the limit, so asking twice for one scene does not push out another.
  for (const auto& r : readAheads_)
    if (r->path == path) return;
  // New entries go to the back, so the front is the oldest: with A and B waiting, a request for C
  // leaves B and C. Dropping an entry blocks until its worker has returned, as futures from
  // std::async do.
  if (readAheads_.size() >= kMaxReadAheads) readAheads_.erase(readAheads_.begin());
  auto r = std::make_unique<ReadAhead>();
  r->path = path;
  r->read = readInBackground(engine_.resources(), path, nullptr, r->cancel);
  readAheads_.push_back(std::move(r));
}

bool SceneManager::takeReadAhead(const std::string& path, Pending& into) {
  auto it = std::find_if(readAheads_.begin(), readAheads_.end(), [&](const auto& r) { return r->path == path; });
  if (it == readAheads_.end()) return false;
  into.read = std::move((*it)->read);  // still reading: waiting is shorter than starting over
  readAheads_.erase(it);
  std::string error;  // a failed read ahead is read again from the file, which reports it
  return finishRead(into, error);
}

// The caller of loadSceneAsync may still hold op, so it is marked as finished here; otherwise a
// routine polling it would wait forever.
void SceneManager::supersede() {
  if (!pending_) return;
  if (pending_->op && !pending_->op->done_) {
    pending_->op->failed_ = true;
    pending_->op->done_ = true;
    pending_->op->error_ = "replaced by a later scene load";
  }
  pending_.reset();
}

bool SceneManager::loadScene(std::string_view name) {
  auto p = std::make_unique<Pending>();
  p->requested = name;
  std::string error;
  if (!prepare(name, *p, error)) {
    engine_.log().error(error);
    return false;
  }
  // Comes after prepare has succeeded, so a load that fails leaves an earlier pending one in
  // place.
  supersede();
  pending_ = std::move(p);
  return true;
}

bool SceneManager::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    engine_.log().error("No scene with build index " + std::to_string(buildIndex));
    return false;
  }
  return loadScene(buildList_[static_cast<size_t>(buildIndex)]);
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(std::string_view name) {
  auto op = std::make_shared<AsyncOperation>();
  op->sceneName_ = name;
  // Checked before supersede, so an unknown name does not cancel a load under way. The caller gets
  // an operation that is already done and failed, never null.
  if (!sceneExists(name)) {
    op->failed_ = true;
    op->done_ = true;
    op->error_ = "Unknown scene \"" + std::string(name) + "\"";
    engine_.log().error(op->error_);
    return op;
  }
  supersede();
  pending_ = std::make_unique<Pending>();
  pending_->requested = name;
  pending_->op = op;
  startRead(*pending_);
  return op;
}

void SceneManager::startRead(Pending& p) {
  p.read = readInBackground(engine_.resources(), engine_.resources().scenePath(p.requested), p.readProgress, p.cancel);
}

// Blocks in get() until the worker is done, and uses up the future, so it can run once per read.
// Building happens here and not on the worker.
bool SceneManager::finishRead(Pending& p, std::string& error) {
  ReadResult r = p.read.get();
  if (!r.files) {
    error = r.error;
    return false;
  }
  try {
    p.loaded = SceneLoader(engine_).buildScene(*r.files);
  } catch (const SceneLoadError& e) {
    error = e.what();
    return false;
  }
  p.buildIndex = buildIndexOf(p.requested);
  p.parsed = true;
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::loadSceneAsync(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
    auto op = std::make_shared<AsyncOperation>();
    op->failed_ = true;
    op->done_ = true;
    op->error_ = "No scene with build index " + std::to_string(buildIndex);
    engine_.log().error(op->error_);
    return op;
  }
  return loadSceneAsync(buildList_[static_cast<size_t>(buildIndex)]);
}

void SceneManager::endOfFrame() {
  if (!pending_) return;
  if (!pending_->parsed) {
    Pending& p = *pending_;
    // wait_for with zero seconds only asks for the state. When waitForBackgroundReads is set the
    // question is skipped, and finishRead blocks instead.
    if (p.read.valid() && !engine_.options().waitForBackgroundReads &&
        p.read.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      // A read that is half done shows as 0.8 * 0.5 = 0.4.
      if (p.op) p.op->progress_ = kReadShare * p.readProgress->load(std::memory_order_relaxed);
      return;
    }
    std::string error;
    if (!(p.read.valid() ? finishRead(p, error) : prepare(p.requested, p, error))) {
      engine_.log().error(error);
      // Copied out first, because the reset destroys the Pending that p and pending_ refer to.
      auto op = pending_->op;
      pending_.reset();
      if (op) {
        op->failed_ = true;
        op->error_ = error;
        op->done_ = true;
      }
      return;
    }
    if (pending_->op) pending_->op->progress_ = 0.9f;
  }
  // A held scene stays in pending_ with parsed set, so later frames come straight to this test
  // without reading again.
  if (pending_->op && !pending_->op->allowSceneActivation) return;
  // Taken out before activating, so a loadScene call made from a teardown callback lands in an
  // empty pending_ and is run at a later end of frame, instead of destroying the Pending in use
  // here.
  std::unique_ptr<Pending> p = std::move(pending_);
  activate(*p);
  if (p->op) {
    p->op->progress_ = 1.0f;
    p->op->done_ = true;
  }
}

void SceneManager::activate(Pending& p) {
  readAheads_.clear();  // the new scene asks for its own
  // Systems are told while the old objects still exist, before the first teardown.
  for (auto& s : engine_.systems_) s->onSceneUnloading(engine_);
  std::vector<std::unique_ptr<GameObject>> keep;
  for (auto& r : active_->roots_) {
    // Moving a root out leaves a null in the list, erased below before the loop dereferences the
    // entries. A persistent object already queued for destruction is not kept and goes with the
    // old scene.
    if (r->persistent_ && r->isAlive() && !r->destroyQueued_) keep.push_back(std::move(r));
  }
  std::erase(active_->roots_, nullptr);
  // By index: callbacks during teardown may still add objects to the old scene.
  for (size_t i = 0; i < active_->roots_.size(); ++i) {
    if (active_->roots_[i]->isAlive()) engine_.teardown(*active_->roots_[i]);
  }
  auto next = std::make_unique<Scene>();
  next->name_ = p.loaded.name;
  next->path_ = p.loaded.file;
  next->buildIndex_ = p.buildIndex;
  std::unique_ptr<Scene> old = std::move(active_);
  // The new scene is in place before the old one is destroyed, so active_ is not null while the
  // old objects' destructors run.
  active_ = std::move(next);
  old.reset();
  // Kept roots come before the loaded ones, so findPath meets them first when names are equal.
  for (auto& r : keep) {
    r->scene_ = active_.get();
    active_->roots_.push_back(std::move(r));
  }
  std::vector<GameObject*> fresh;
  for (auto& r : p.loaded.roots) {
    r->parent_ = nullptr;
    r->scene_ = active_.get();
    fresh.push_back(r.get());
    active_->roots_.push_back(std::move(r));
  }
  p.loaded.roots.clear();
  // Called once, after every loaded root has its scene pointer and its place in the list. Kept
  // roots are not passed.
  engine_.refreshActiveMany(fresh);
  engine_.compactLive();
  // Which screen the player is on, for a look at the log (the browser tests follow it too).
  engine_.log().info("scene: " + active_->name_);
}

// Can run twice, from the engine and from the destructor: the second call finds no roots and
// returns. Unlike activate, it tears down persistent objects too.
void SceneManager::shutdown() {
  // Both lines wait for running workers, which use the engine's resources by reference, so those
  // must still exist here.
  pending_.reset();
  readAheads_.clear();
  // Empty when the engine has shut down already (its systems are gone by then).
  if (!active_ || active_->roots_.empty()) return;
  // Systems hear it like any unload, so nothing reports into a world being torn down.
  for (auto& s : engine_.systems_) s->onSceneUnloading(engine_);
  for (size_t i = 0; i < active_->roots_.size(); ++i) {
    if (active_->roots_[i]->isAlive()) engine_.teardown(*active_->roots_[i]);
  }
  active_->roots_.clear();
}

}  // namespace wompel
