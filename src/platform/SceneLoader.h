#pragma once
// Builds object trees from scene and prefab files (JSON). The trees come back
// detached and not yet awake; the engine attaches them to a scene.
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace wompel {

class Engine;
class GameObject;
class Resources;

// One error for a broken file; it names the file, the object path and the field.
class SceneLoadError : public std::runtime_error {
public:
  SceneLoadError(std::string file, std::string objectPath, std::string field, std::string message);
  const std::string& file() const { return file_; }
  const std::string& objectPath() const { return objectPath_; }
  const std::string& field() const { return field_; }
  const std::string& reason() const { return reason_; }

private:
  std::string file_, objectPath_, field_, reason_;
};

struct LoadedScene {
  std::string name;  // as the file declares it
  std::string file;
  std::vector<std::unique_ptr<GameObject>> roots;
  LoadedScene();
  LoadedScene(LoadedScene&&) noexcept;
  LoadedScene& operator=(LoadedScene&&) noexcept;
  ~LoadedScene();
};

// A scene file and every prefab file it places (also through other prefabs),
// read and parsed ahead of building. Reading touches no engine state, so it
// runs on a worker thread while the frames go on.
struct SceneFiles {
  std::string sceneFile;
  nlohmann::json scene;
  std::unordered_map<std::string, nlohmann::json> prefabs;  // by file path
};

// Reads and parses `sceneFile` and the prefabs it places. `progress` hears a
// rising fraction of the work (0..1); `cancel` stops between files. A prefab
// that cannot be read or parsed is left out: the build reads it again and
// reports the error. Throws SceneLoadError when the scene file itself fails.
SceneFiles readSceneFiles(const Resources& resources, const std::string& sceneFile,
                          const std::function<void(float)>& progress = {}, const std::atomic<bool>* cancel = nullptr);

class SceneLoader {
public:
  static constexpr int kFormat = 1;

  explicit SceneLoader(Engine& engine) : engine_(engine) {}

  // All throw SceneLoadError.
  LoadedScene loadSceneFile(const std::string& path);
  LoadedScene loadSceneText(std::string_view text, const std::string& fileLabel);
  // Builds from files read ahead (readSceneFiles); prefabs missing there are read now.
  LoadedScene buildScene(const SceneFiles& files);
  // A prefab by name (assets/prefabs/<name>.json), as one detached tree.
  std::unique_ptr<GameObject> loadPrefab(std::string_view name);
  std::unique_ptr<GameObject> loadPrefabText(std::string_view text, const std::string& fileLabel);

private:
  LoadedScene buildScene(std::string_view text, const std::string& fileLabel);
  static LoadedScene buildSceneDocument(Engine& engine, const nlohmann::json& doc, const std::string& fileLabel,
                                        const std::unordered_map<std::string, nlohmann::json>* readAhead);
  Engine& engine_;
};

}  // namespace wompel
