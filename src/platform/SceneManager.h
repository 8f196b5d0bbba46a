#pragma once
// Scenes by name. A load replaces the scene at the end of the frame; objects
// marked with dontDestroyOnLoad move on to the next scene.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wompel {

class Engine;
class GameObject;

class Scene {
public:
  // The name the scene file declares.
  const std::string& name() const { return name_; }
  // Position in assets/scenes/build.json, -1 if not listed.
  int buildIndex() const { return buildIndex_; }
  const std::string& path() const { return path_; }
  bool isLoaded() const { return loaded_; }
  int rootCount() const { return static_cast<int>(roots_.size()); }
  GameObject* root(int i) const;
  std::vector<GameObject*> roots() const;
  // A root by name ("a/b" walks down), nullptr if absent.
  GameObject* findPath(std::string_view path) const;

private:
  friend class SceneManager;
  friend class Engine;
  friend class EngineInternals;
  friend class GameObject;
  std::string name_;
  std::string path_;
  int buildIndex_ = -1;
  bool loaded_ = true;
  std::vector<std::unique_ptr<GameObject>> roots_;
};

// Returned by loadSceneAsync. Poll it, or co_await waitFor(op) in a routine.
class AsyncOperation {
public:
  // 0.9 once loaded while held back, 1 when the new scene is active.
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  // False holds the new scene back after it has loaded.
  bool allowSceneActivation = true;
  // True when the load failed (the previous scene stays); error() says why.
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  const std::string& sceneName() const { return sceneName_; }

private:
  friend class SceneManager;
  float progress_ = 0;
  bool done_ = false;
  bool failed_ = false;
  std::string error_;
  std::string sceneName_;
};

// How pictures of a newly loaded scene are handed to the renderer while a
// load is shown: at most timeSliceMs of each frame, in batches of up to
// bufferSizeMb; a persistent buffer is kept between loads.
struct AsyncUploadSettings {
  int timeSliceMs = 2;
  int bufferSizeMb = 4;
  bool persistentBuffer = false;
};

class SceneManager {
public:
  explicit SceneManager(Engine& engine);
  ~SceneManager();
  SceneManager(const SceneManager&) = delete;
  SceneManager& operator=(const SceneManager&) = delete;

  // Parses the file now and switches at the end of the frame. False (and a log
  // line) if the scene is unknown or broken; the current scene then stays.
  bool loadScene(std::string_view name);
  bool loadScene(int buildIndex);
  // The files are read and parsed on a worker thread while the frames go on;
  // the objects are built on the main thread at the end of the frame the read
  // has finished in (progress 0.9), and the scene switches there unless
  // allowSceneActivation is false. Headless engines wait for the read at the end
  // of the frame (EngineOptions::waitForBackgroundReads), so runs repeat exactly.
  std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name);
  std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
  // Reads and parses the scene's files on a worker thread, so a later
  // loadScene of it only builds the objects on its frame (a race's way back
  // to the map, its restart). Read-aheads not used go when the next scene is
  // activated; at most kMaxReadAheads wait. An unknown name is ignored.
  void readAhead(std::string_view name);
  static constexpr std::size_t kMaxReadAheads = 2;
  std::size_t readAheadCount() const { return readAheads_.size(); }

  Scene& activeScene() { return *active_; }
  const Scene& activeScene() const { return *active_; }
  int sceneCount() const { return 1; }
  // The build list (assets/scenes/build.json).
  int sceneCountInBuildSettings() const { return static_cast<int>(buildList_.size()); }
  const std::vector<std::string>& buildList() const { return buildList_; }
  // -1 when the name is not in the build list (case-insensitive).
  int buildIndexOf(std::string_view name) const;
  bool sceneExists(std::string_view name) const;
  bool switchPending() const;
  AsyncUploadSettings& asyncUpload() { return upload_; }

  // Engine: runs a finished switch (end of frame).
  void endOfFrame();
  // Engine: removes every object (with their callbacks) before the engine goes.
  void shutdown();
  // Engine: reads the build list.
  void readBuildList();

private:
  struct Pending;
  struct ReadAhead;
  bool prepare(std::string_view name, Pending& into, std::string& error);
  // Builds `into` from a read-ahead of the scene's file; false when there is none.
  bool takeReadAhead(const std::string& path, Pending& into);
  void startRead(Pending& p);
  bool finishRead(Pending& p, std::string& error);
  void activate(Pending& p);
  void supersede();

  Engine& engine_;
  std::unique_ptr<Scene> active_;
  std::vector<std::string> buildList_;
  std::unique_ptr<Pending> pending_;
  std::vector<std::unique_ptr<ReadAhead>> readAheads_;
  AsyncUploadSettings upload_;
};

}  // namespace wompel
