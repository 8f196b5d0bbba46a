#pragma once
// Builds object trees from scene and prefab files (JSON). The trees come back
// detached and not yet awake; the engine attaches them to a scene.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wompel {

class Engine;
class GameObject;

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

class SceneLoader {
public:
  static constexpr int kFormat = 1;

  explicit SceneLoader(Engine& engine) : engine_(engine) {}

  // All throw SceneLoadError.
  LoadedScene loadSceneFile(const std::string& path);
  LoadedScene loadSceneText(std::string_view text, const std::string& fileLabel);
  // A prefab by name (assets/prefabs/<name>.json), as one detached tree.
  std::unique_ptr<GameObject> loadPrefab(std::string_view name);
  std::unique_ptr<GameObject> loadPrefabText(std::string_view text, const std::string& fileLabel);

private:
  LoadedScene buildScene(std::string_view text, const std::string& fileLabel);
  Engine& engine_;
};

}  // namespace wompel
