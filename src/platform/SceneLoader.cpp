/*
 * Turns scene and prefab JSON into detached GameObject trees, and any failure into a
 * SceneLoadError that names the file. Control passes from the SceneLoader entry points to one
 * Builder per file, which checks the document, builds objects recursively and gathers references
 * as it goes. A placed prefab starts a nested Builder, and its finished tree is then adjusted by
 * the placing description. References are resolved last, once the whole file's tree stands, so an
 * object may refer to one described after it. readSceneFiles does the reading and parsing ahead of
 * time, and the build takes those documents before it turns to the disk.
 */
#include "platform/SceneLoader.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "platform/Engine.h"
#include "platform/Fields.h"

namespace wompel {

namespace {

// Empty parts are left out with their label. With file "a.json", path "Player/Gun", field "layer"
// and reason "bad" the text is: a.json: object "Player/Gun": field "layer": bad. With path and
// field empty it is just: a.json: bad.
std::string composeMessage(const std::string& file, const std::string& objectPath, const std::string& field,
                           const std::string& reason) {
  std::string out = file + ": ";
  if (!objectPath.empty()) out += "object \"" + objectPath + "\": ";
  if (!field.empty()) out += "field \"" + field + "\": ";
  return out + reason;
}

// A file's top objects have depth 0 and the test is `depth > kMaxDepth`, so depth 64 still builds
// and 65 fails. The count starts again at 0 inside each placed prefab.
constexpr int kMaxDepth = 64;        // children within children
// A scene, or a prefab loaded directly, builds at prefab depth 0 and what it places at depth 1. A
// file at depth 16 may be built but may place nothing more.
constexpr int kMaxPrefabDepth = 16;  // prefabs placing prefabs

using PrefabDocs = std::unordered_map<std::string, Json>;

// Builds one file's trees. References wait in `refs_` until every object of the
// file exists, then resolve against the prefab root or the scene's roots.
class Builder {
public:
  // `readAhead` is borrowed, not copied: the documents must outlive the builder. Null means every
  // prefab is read from disk.
  Builder(Engine& engine, std::string file, int prefabDepth, const PrefabDocs* readAhead = nullptr)
      : engine_(engine), file_(std::move(file)), prefabDepth_(prefabDepth), readAhead_(readAhead) {}

  [[noreturn]] void fail(const std::string& objectPath, const std::string& field, const std::string& reason) const {
    throw SceneLoadError(file_, objectPath, field, reason);
  }

  Json parse(std::string_view text) const { return parseDocument(text, file_); }

  // Static, so that readSceneFiles can parse without an engine or a builder.
  static Json parseDocument(std::string_view text, const std::string& file) {
    try {
      return Json::parse(text);
    } catch (const Json::parse_error& e) {
      size_t line = 1, col = 1;
      for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
          ++line;
          col = 1;
        } else {
          ++col;
        }
      }
      std::string what = e.what();
      // Cuts the library's own prefix, which would state a position a second time. Without the
      // marker the whole text is kept.
      if (auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
      throw SceneLoadError(file, "", "",
                           "bad JSON at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what);
    }
  }

  // Run before anything is built. Since a "name" that isn't a text is refused here,
  // buildSceneDocument can convert it without a further test.
  void checkFormat(const Json& doc, std::initializer_list<std::string_view> allowed) const {
    if (!doc.is_object()) fail("", "", "expected a JSON object at the top");
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) fail("", it.key(), "unknown key");
    }
    // Must come before the comparison below: operator[] on a const document may not be used with a
    // key that is absent.
    if (!doc.contains("format")) fail("", "format", "missing (expected " + std::to_string(SceneLoader::kFormat) + ")");
    if (doc["format"] != SceneLoader::kFormat)
      fail("", "format", "unsupported version " + detail::describe(doc["format"]) + " (expected " +
                             std::to_string(SceneLoader::kFormat) + ")");
    if (doc.contains("name") && !doc["name"].is_string()) fail("", "name", "expected a text");
  }

  // The order of the steps matters: the object or placed prefab first, then its path, its own
  // keys, components, children and at last the overrides. `parentPath` is empty for a top object
  // and serves only error messages. A failure at any step throws, and the unique_ptr frees the
  // part of the tree built so far.
  std::unique_ptr<GameObject> buildObject(const Json& j, const std::string& parentPath, int depth) {
    if (depth > kMaxDepth) fail(parentPath, "children", "objects nested too deeply");
    if (!j.is_object()) fail(parentPath, "", "expected an object description, got " + detail::describe(j));
    static constexpr std::string_view kKeys[] = {"name",     "tag",        "layer",    "active",  "position", "rotation",
                                                 "scale",    "components", "children", "prefab",  "overrides"};
    std::string name = "GameObject";
    if (auto it = j.find("name"); it != j.end()) {
      if (!it->is_string()) fail(parentPath, "name", "expected a text, got " + detail::describe(*it));
      name = it->get<std::string>();
    }
    std::unique_ptr<GameObject> o;
    // A placed prefab keeps the name from its own file unless the description gives one. Until it
    // is built that name is unknown, so errors in placing it use the given name or the default
    // "GameObject".
    if (auto it = j.find("prefab"); it != j.end()) {
      if (!it->is_string()) fail(parentPath.empty() ? name : parentPath + "/" + name, "prefab", "expected a prefab name");
      o = placePrefab(it->get<std::string>(), parentPath.empty() ? name : parentPath + "/" + name);
      if (j.contains("name")) o->setName(name);
    } else {
      o = std::make_unique<GameObject>(engine_, name);
    }
    // Taken from the object and not from `name`, since a prefab may have brought its own name.
    std::string path = parentPath.empty() ? o->name() : parentPath + "/" + o->name();
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (std::find(std::begin(kKeys), std::end(kKeys), it.key()) == std::end(kKeys)) fail(path, it.key(), "unknown key");
    }
    if (j.contains("overrides") && !j.contains("prefab")) fail(path, "overrides", "only a placed prefab has overrides");
    // For a placed prefab these keys change its root, on top of what the prefab file set. Keys not
    // given keep the prefab's values.
    applyObjectKeys(*o, j, path);
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) fail(path, "components", "expected a list, got " + detail::describe(*it));
      // On a placed prefab this adds to the components it already has; changing an existing one is
      // the job of "overrides".
      for (size_t i = 0; i < it->size(); ++i) addComponent(*o, (*it)[i], path, i);
    }
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) fail(path, "children", "expected a list, got " + detail::describe(*it));
      for (auto& cj : *it) o->adoptChild(buildObject(cj, path, depth + 1));
    }
    // Comes after the object's own keys, so the override wins where both speak: with "position"
    // given here and again under the override key ".", the second one stays.
    if (auto it = j.find("overrides"); it != j.end()) applyOverrides(*o, *it, path);
    return o;
  }

  // References of this file, against the prefab root or the scene's roots.
  void resolve(GameObject* prefabRoot, const std::vector<std::unique_ptr<GameObject>>* sceneRoots) {
    // Roots by name, in file order: a scene may have many roots and many references.
    std::unordered_map<std::string_view, std::vector<GameObject*>> rootsByName;
    // Filled for scenes only. With a prefab root the map stays empty and findInPrefab does the
    // search.
    if (sceneRoots) {
      for (auto& r : *sceneRoots) rootsByName[r->name()].push_back(r.get());
    }
    // A reference that fails names the object and field that hold it, such as "Mover.target", not
    // the object it was looking for; the latter goes into the reason.
    for (auto& task : refs_) {
      const Json& refJson = task.deferred.refJson;
      std::string target = refJson["ref"].get<std::string>();
      std::string field = task.componentType + "." + task.deferred.fieldPath;
      GameObject* found = prefabRoot ? findInPrefab(*prefabRoot, target) : findInScene(rootsByName, target);
      if (!found) fail(task.objectPath, field, "dangling reference: no object \"" + target + "\"");
      Component* named = nullptr;
      // Kept apart from `named` so that assign can tell "no component asked for" from a given one.
      // A component that is asked for but absent has already failed before assign is called.
      bool namedGiven = refJson.contains("component");
      if (namedGiven) {
        std::string typeName = refJson["component"].get<std::string>();
        named = found->findComponentByTypeName(typeName);
        if (!named) fail(task.objectPath, field, "\"" + target + "\" has no component " + typeName);
      }
      // assign reports a target that doesn't suit the field through its returned text; an empty
      // text means success.
      std::string error = task.deferred.assign(*found, named, namedGiven);
      if (!error.empty()) fail(task.objectPath, field, error + " (\"" + target + "\")");
    }
    refs_.clear();
  }

private:
  // A reference waiting for resolve. The path and component type are kept along with it because
  // the description they came from is no longer at hand when an error has to be told.
  struct RefTask {
    FieldReader::Deferred deferred;
    std::string objectPath;
    std::string componentType;
  };

  // Paths start below the root and don't include its name. "Body/Gun" and "./Body/Gun" mean the
  // same object, while "", "." and "./" mean the root itself. Null if nothing matches.
  static GameObject* findInPrefab(GameObject& root, std::string_view path) {
    if (path.starts_with("./")) path.remove_prefix(2);
    if (path.empty() || path == ".") return &root;
    return root.findChild(path);
  }

  // The first part of the path picks the root and the rest is searched below it: "Level/Door"
  // looks for "Door" under the roots named "Level". Roots may share a name, so they are tried in
  // file order until one has the child. Without a slash the first root of that name is taken.
  static GameObject* findInScene(const std::unordered_map<std::string_view, std::vector<GameObject*>>& roots,
                                 std::string_view path) {
    size_t slash = path.find('/');
    auto it = roots.find(path.substr(0, slash));
    if (it == roots.end()) return nullptr;
    for (GameObject* r : it->second) {
      if (slash == std::string_view::npos) return r;
      if (GameObject* found = r->findChild(path.substr(slash + 1))) return found;
    }
    return nullptr;
  }

  template <class T>
  T readValue(const Json& j, const std::string& path, const char* key) const {
    // The reader is dropped on return, and with it anything it deferred. Use this for plain values
    // only; references have to go through readFields.
    T v{};
    FieldReader r;
    try {
      FieldTraits<T>::read(j, v, r);
    } catch (const FieldError& e) {
      fail(path, key, e.message());
    }
    return v;
  }

  // Touches only the keys present in `j`. That lets it serve a new object, the root of a placed
  // prefab and a single overridden key alike.
  void applyObjectKeys(GameObject& o, const Json& j, const std::string& path) const {
    if (auto it = j.find("tag"); it != j.end()) o.setTag(readValue<std::string>(*it, path, "tag"));
    // A number is compared as 64 bits before it is narrowed to int. 4294967296 would otherwise
    // become 0 and pass for a valid layer. Fractions such as 3.5 aren't integers and end in the
    // error.
    if (auto it = j.find("layer"); it != j.end()) {
      if (it->is_string()) {
        int layer = Layers::nameToLayer(it->get<std::string>());
        if (layer < 0) fail(path, "layer", "unknown layer \"" + it->get<std::string>() + "\"");
        o.setLayer(layer);
      } else if (it->is_number_integer() && it->get<int64_t>() >= 0 && it->get<int64_t>() < Layers::kCount) {
        o.setLayer(it->get<int>());
      } else {
        fail(path, "layer", "expected a layer name or a number 0..31, got " + detail::describe(*it));
      }
    }
    if (auto it = j.find("active"); it != j.end()) o.setActive(readValue<bool>(*it, path, "active"));
    if (auto it = j.find("position"); it != j.end()) o.transform().setLocalPosition(readValue<Vec3>(*it, path, "position"));
    if (auto it = j.find("rotation"); it != j.end()) o.transform().setLocalRotation(readValue<Quat>(*it, path, "rotation"));
    if (auto it = j.find("scale"); it != j.end()) {
      Vec3 s;
      // One number scales all axes alike: 2 gives (2, 2, 2). A list of two leaves depth unscaled:
      // [2, 3] gives (2, 3, 1).
      if (it->is_number()) {
        float f = it->get<float>();
        s = {f, f, f};
      } else {
        s = readValue<Vec3>(*it, path, "scale");
        if (it->is_array() && it->size() == 2) s.z = 1;
      }
      o.transform().setLocalScale(s);
    }
  }

  // Until the type is known, errors point to the list position, as in "components[2].type"; after
  // that readFields uses the type name. The component is attached before its fields are read, so
  // the object owns it if reading throws.
  void addComponent(GameObject& o, const Json& cj, const std::string& path, size_t index) {
    std::string where = "components[" + std::to_string(index) + "]";
    if (!cj.is_object()) fail(path, where, "expected a component description, got " + detail::describe(cj));
    auto t = cj.find("type");
    if (t == cj.end() || !t->is_string()) fail(path, where + ".type", "missing component type");
    const ComponentType* type = engine_.types().find(t->get<std::string>());
    if (!type) fail(path, where + ".type", "unknown component type \"" + t->get<std::string>() + "\"");
    Component* c = o.attachComponent(type->create());
    readFields(*c, *type, cj, path);
  }

  // Shared by new components and by overrides of existing ones. "enabled" is handled here because
  // it is a setting of the component itself, not one of the type's fields.
  void readFields(Component& c, const ComponentType& type, const Json& j, const std::string& path) {
    if (!j.is_object()) fail(path, type.name, "expected an object of field values, got " + detail::describe(j));
    if (auto it = j.find("enabled"); it != j.end()) {
      if (!it->is_boolean()) fail(path, type.name + ".enabled", "expected true or false, got " + detail::describe(*it));
      c.setEnabled(it->get<bool>());
    }
    FieldReader reader;
    try {
      type.fields.readObject(&c, j, reader, {"type", "enabled"});
    } catch (const FieldError& e) {
      // where() is the place inside the component, giving for example "Mover.speed". It is empty
      // when the error concerns the component as a whole.
      fail(path, e.where().empty() ? type.name : type.name + "." + e.where(), e.message());
    }
    // The references join the list of the file being built. One written in an override is
    // therefore resolved against the placing file, not the prefab, and after the prefab's own
    // references, so it replaces what the prefab had set.
    for (auto& d : reader.deferred()) refs_.push_back({std::move(d), path, type.name});
  }

  // Each key is a path inside the prefab and each value holds object keys or component type names,
  // as in {"Body/Gun": {"active": false, "Mover": {"speed": 3}}}.
  void applyOverrides(GameObject& root, const Json& overrides, const std::string& path) {
    if (!overrides.is_object()) fail(path, "overrides", "expected an object, got " + detail::describe(overrides));
    // Compares the objects found and not the keys, since "Body" and "./Body" are different keys
    // for one object.
    std::vector<GameObject*> seen;
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
      GameObject* target = findInPrefab(root, it.key());
      if (!target) fail(path, "overrides." + it.key(), "no object \"" + it.key() + "\" in the prefab");
      // Two keys for one object would read the same fields twice.
      if (std::find(seen.begin(), seen.end(), target) != seen.end())
        fail(path, "overrides." + it.key(), "the object is overridden twice");
      seen.push_back(target);
      std::string targetPath = target == &root ? path : path + "/" + it.key();
      const Json& changes = it.value();
      if (!changes.is_object()) fail(targetPath, "overrides", "expected an object, got " + detail::describe(changes));
      for (auto kv = changes.begin(); kv != changes.end(); ++kv) {
        const std::string& key = kv.key();
        if (key == "tag" || key == "layer" || key == "active" || key == "position" || key == "rotation" || key == "scale") {
          // Wrapped as an object with one key, so the value passes the same checks as in a plain
          // description.
          applyObjectKeys(*target, Json{{key, kv.value()}}, targetPath);
        } else if (key == "name") {
          target->setName(readValue<std::string>(kv.value(), targetPath, "name"));
        } else {
          const ComponentType* type = engine_.types().find(key);
          if (!type) fail(targetPath, key, "unknown component type or key");
          // Overrides change components the object already has and never add one.
          Component* c = target->findComponentByTypeName(key);
          if (!c) fail(targetPath, key, "the prefab object has no component " + key);
          readFields(*c, *type, kv.value(), targetPath);
        }
      }
    }
  }

  std::unique_ptr<GameObject> placePrefab(const std::string& name, const std::string& path) {
    // This is also what ends a prefab that places itself, directly or through others; nothing else
    // in the build detects such a loop.
    if (prefabDepth_ >= kMaxPrefabDepth) fail(path, "prefab", "prefabs nested too deeply (does \"" + name + "\" place itself?)");
    std::string file = engine_.resources().prefabPath(name);
    if (file.empty()) fail(path, "prefab", "unknown prefab \"" + name + "\"");
    // A prefab that readSceneFiles couldn't read or parse isn't in the map. It falls through to
    // the disk read below, where the failure is thrown with its own message. The map is passed on
    // so that nested prefabs profit from it too.
    if (readAhead_) {
      if (auto it = readAhead_->find(file); it != readAhead_->end())
        return prefabFromDocument(engine_, it->second, file, prefabDepth_ + 1, readAhead_);
    }
    return loadPrefabFile(engine_, file, prefabDepth_ + 1, readAhead_);
  }

public:
  // Binary mode keeps the bytes as they are on disk. An empty file yields an empty text, which the
  // parser then refuses.
  static std::string readFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw SceneLoadError(file, "", "", "cannot read the file");
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  static std::unique_ptr<GameObject> prefabFromText(Engine& engine, std::string_view text, const std::string& file,
                                                    int depth, const PrefabDocs* readAhead = nullptr) {
    return prefabFromDocument(engine, parseDocument(text, file), file, depth, readAhead);
  }

  // Recursive by way of buildObject and placePrefab. Each prefab file gets its own Builder, so
  // errors name that file and its references stay apart from those of the placing file.
  static std::unique_ptr<GameObject> prefabFromDocument(Engine& engine, const Json& doc, const std::string& file,
                                                        int depth, const PrefabDocs* readAhead) {
    Builder b(engine, file, depth, readAhead);
    b.checkFormat(doc, {"format", "name", "root"});
    if (!doc.contains("root")) b.fail("", "root", "missing (the prefab's object)");
    auto root = b.buildObject(doc["root"], "", 0);
    // Done before the tree is handed back, so the placing file receives a prefab whose inner
    // references already point to its own objects.
    b.resolve(root.get(), nullptr);
    return root;
  }

  static std::unique_ptr<GameObject> loadPrefabFile(Engine& engine, const std::string& file, int depth,
                                                    const PrefabDocs* readAhead = nullptr) {
    return prefabFromText(engine, readFile(file), file, depth, readAhead);
  }

private:
  Engine& engine_;
  std::string file_;
  // 0 for a scene or a prefab loaded directly, one more for each placement in between.
  int prefabDepth_;
  const PrefabDocs* readAhead_;
  std::vector<RefTask> refs_;

  friend class wompel::SceneLoader;
};

}  // namespace

// The base class is initialised first, while the parameters are still whole; only then are they
// moved into the members.
SceneLoadError::SceneLoadError(std::string file, std::string objectPath, std::string field, std::string message)
    : std::runtime_error(composeMessage(file, objectPath, field, message)),
      file_(std::move(file)),
      objectPath_(std::move(objectPath)),
      field_(std::move(field)),
      reason_(std::move(message)) {}

// Defaulted here and not in the header, where GameObject is only declared: destroying the
// unique_ptrs in `roots` needs the complete type.
LoadedScene::LoadedScene() = default;
LoadedScene::LoadedScene(LoadedScene&&) noexcept = default;
LoadedScene& LoadedScene::operator=(LoadedScene&&) noexcept = default;
LoadedScene::~LoadedScene() = default;

LoadedScene SceneLoader::loadSceneFile(const std::string& path) {
  return loadSceneText(Builder::readFile(path), path);
}

namespace {
// Anything else that goes wrong while reading a file (a library error the
// checks above missed, memory) still becomes the one error naming the file.
template <class F>
auto asLoadError(const std::string& file, F&& build) -> decltype(build()) {
  try {
    return build();
  } catch (const SceneLoadError&) {
    // This handler has to stand before the wider one. SceneLoadError is a std::exception too, and
    // wrapping it again would lose its object path and field.
    throw;
  } catch (const std::exception& e) {
    throw SceneLoadError(file, "", "", std::string("cannot be loaded: ") + e.what());
  }
}
}  // namespace

LoadedScene SceneLoader::loadSceneText(std::string_view text, const std::string& fileLabel) {
  return asLoadError(fileLabel, [&] { return buildScene(text, fileLabel); });
}

// Doesn't convert other exceptions itself; loadSceneText wraps the call for that.
LoadedScene SceneLoader::buildScene(std::string_view text, const std::string& fileLabel) {
  return buildSceneDocument(engine_, Builder::parseDocument(text, fileLabel), fileLabel, nullptr);
}

// Only reads from `files`, which must stay alive until the call returns. The same files can be
// built from again for another copy of the scene.
LoadedScene SceneLoader::buildScene(const SceneFiles& files) {
  return asLoadError(files.sceneFile,
                     [&] { return buildSceneDocument(engine_, files.scene, files.sceneFile, &files.prefabs); });
}

LoadedScene SceneLoader::buildSceneDocument(Engine& engine, const Json& doc, const std::string& fileLabel,
                                            const std::unordered_map<std::string, Json>* readAhead) {
  Builder b(engine, fileLabel, 0, readAhead);
  b.checkFormat(doc, {"format", "name", "objects"});
  LoadedScene out;
  out.file = fileLabel;
  // Without a declared name the file's stem is used: "scenes/level1.json" gives "level1".
  out.name = doc.contains("name") ? doc["name"].get<std::string>() : std::filesystem::path(fileLabel).stem().string();
  // "objects" may be absent; the scene then has no roots.
  if (auto it = doc.find("objects"); it != doc.end()) {
    if (!it->is_array()) b.fail("", "objects", "expected a list, got " + detail::describe(*it));
    for (auto& oj : *it) out.roots.push_back(b.buildObject(oj, "", 0));
  }
  // Needs all roots in place, since a reference may lead from the first root into the last.
  b.resolve(nullptr, &out.roots);
  return out;
}

std::unique_ptr<GameObject> SceneLoader::loadPrefab(std::string_view name) {
  std::string file = engine_.resources().prefabPath(name);
  // An unknown name has no file to blame, so the error carries the prefabs folder in its place.
  if (file.empty()) throw SceneLoadError(engine_.resources().assetPath("prefabs"), "", "", "unknown prefab \"" + std::string(name) + "\"");
  return asLoadError(file, [&] { return Builder::loadPrefabFile(engine_, file, 0); });
}

std::unique_ptr<GameObject> SceneLoader::loadPrefabText(std::string_view text, const std::string& fileLabel) {
  return asLoadError(fileLabel, [&] { return Builder::prefabFromText(engine_, text, fileLabel, 0); });
}

namespace {
// Prefab names an object description places, at any depth of the document.
void collectPrefabNames(const Json& j, std::vector<std::string>& out) {
  // Goes by the key alone, so a component field called "prefab" that holds a text is collected as
  // well. That costs at most a needless read: names without a file are skipped later, and a
  // document no object places isn't used. Repeated names are kept and sorted out by the caller.
  if (j.is_object()) {
    if (auto it = j.find("prefab"); it != j.end() && it->is_string()) out.push_back(it->get<std::string>());
    for (auto& v : j) collectPrefabNames(v, out);
  } else if (j.is_array()) {
    for (auto& v : j) collectPrefabNames(v, out);
  }
}
}  // namespace

SceneFiles readSceneFiles(const Resources& resources, const std::string& sceneFile,
                          const std::function<void(float)>& progress, const std::atomic<bool>* cancel) {
  auto report = [&](float f) {
    if (progress) progress(f);
  };
  // Relaxed order is enough, as the flag only asks the loop to stop and no other data is read on
  // the strength of it.
  auto cancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
  SceneFiles out;
  out.sceneFile = sceneFile;
  // Not caught, unlike the prefabs below: without the scene there is nothing to build.
  out.scene = Builder::parseDocument(Builder::readFile(sceneFile), sceneFile);
  // The scene file is a small share of the work; the prefabs it places are most of it.
  constexpr float kSceneShare = 0.2f;
  report(kSceneShare);
  std::vector<std::string> names;
  collectPrefabNames(out.scene, names);
  // Files that couldn't be read or parsed, remembered so that a prefab placed many times is tried
  // only once.
  std::vector<std::string> failed;
  size_t done = 0;
  float reported = kSceneShare;
  // `names` is a work list that grows inside the loop, hence the index: a push_back may move the
  // elements and would break iterators. It still ends when prefabs place each other, because a
  // file already read or failed is skipped and adds no names.
  for (size_t i = 0; i < names.size() && !cancelled(); ++i) {
    std::string file = resources.prefabPath(names[i]);
    if (file.empty() || out.prefabs.contains(file) ||
        std::find(failed.begin(), failed.end(), file) != failed.end())
      continue;
    try {
      Json doc = Builder::parseDocument(Builder::readFile(file), file);
      // Must run before the document is moved into the map on the next step.
      collectPrefabNames(doc, names);  // prefabs placed by prefabs
      out.prefabs.emplace(file, std::move(doc));
    } catch (const std::exception&) {
      failed.push_back(file);
    }
    // Failed files count too, skipped names don't. With 1 of 2 names done the share is 0.2 + 0.8 *
    // 1/2 = 0.6. If the second prefab adds 4 names, 2 of 6 would give about 0.47, so 0.6 is
    // reported again.
    ++done;
    // The list grows while it is read; the share never goes back.
    reported = std::max(reported, kSceneShare + (1 - kSceneShare) * static_cast<float>(done) /
                                                    static_cast<float>(names.size()));
    report(reported);
  }
  // Closes the gap that repeated or unknown names leave. It is also reported after a cancel, when
  // `out` may lack prefabs, so 1 alone doesn't tell the caller that everything was read.
  report(1);
  return out;
}

}  // namespace wompel
