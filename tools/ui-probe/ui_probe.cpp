// Where the game draws its controls on a screen of a given size: loads a
// scene headless with the real assets, runs some frames and prints the
// centre of each named control as fractions of the screen from its top left.
// The browser tests tap there, whatever the device's pixel density.
//
//   wompel-ui-probe 844x390 MenuScene 5 Canvas/MainMenuParent/LoginMenu/Panel/NameField
//   wompel-ui-probe 844x390 MapScene 120 "Canvas/MapParent/Map/Levels/#0/#2" --settings settings.json
//
// --settings FILE starts from that settings file (a player's progress moves
// the map), else from a new player's.
// A path part "#N" is the N-th child. Hidden panels on the path are shown first. Output, one line per path:
//   PATH 0.5123 0.4410     or     PATH missing
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/RegisterBehaviours.h"
#include "platform/Engine.h"
#include "platform/FileSettingsStore.h"
#include "platform/physics/PhysicsModule.h"
#include "platform/present/PresentationModule.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/DeviceModule.h"

namespace {

using namespace wompel;

GameObject* find(Engine& engine, const std::string& path) {
  GameObject* at = nullptr;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!at) {
      at = engine.scenes().activeScene().findPath(part);
    } else if (!part.empty() && part[0] == '#') {
      at = at->child(std::atoi(part.c_str() + 1));
    } else {
      at = at->findChild(part);
    }
    if (!at || slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

}  // namespace

int main(int argc, char** argv) {
  std::string settingsFrom;
  if (argc >= 3 && std::string(argv[argc - 2]) == "--settings") {
    settingsFrom = argv[argc - 1];
    argc -= 2;
  }
  int width = 0, height = 0;
  if (argc < 5 || std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 100 || height < 100) {
    std::fprintf(stderr, "usage: wompel-ui-probe WxH SCENE FRAMES PATH... [--settings FILE]\n");
    return 2;
  }
  // A fresh settings file: a new player's screens, and the user's own stays untouched.
  const auto dir = std::filesystem::temp_directory_path() / ("wompel-ui-probe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::error_code copied;
  if (!settingsFrom.empty() &&
      !std::filesystem::copy_file(settingsFrom, FileSettingsStore::fileIn(dir), copied)) {
    std::fprintf(stderr, "wompel-ui-probe: cannot read %s: %s\n", settingsFrom.c_str(), copied.message().c_str());
    std::filesystem::remove_all(dir);
    return 1;
  }
  int status = 0;
  {
    EngineOptions eo;
    eo.settingsFile = FileSettingsStore::fileIn(dir);
    Engine engine(eo);
    engine.log().setEchoToStderr(false);
    registerBehaviours(engine.types());
    installPhysics(engine);
    DeviceOptions d;
    d.dataDir = dir.string();
    installDevice(engine, d);
    installPresentation(engine, {.width = width, .height = height});
    if (!engine.scenes().loadScene(argv[2])) {
      std::fprintf(stderr, "wompel-ui-probe: no scene %s\n", argv[2]);
      status = 1;
    } else {
      for (int i = 0, n = std::atoi(argv[3]); i < n; ++i) engine.runFrame(1.0f / 60.0f);
      for (int i = 4; i < argc; ++i) {
        GameObject* o = find(engine, argv[i]);
        // A panel that opens later (the mode screen, the completion screen) is
        // laid out only while shown: show it and what holds it.
        for (GameObject* a = o; a; a = a->parent()) a->setActive(true);
        engine.system<UiSystem>()->layoutAll();
        RectTransform* rect = o ? o->getComponent<RectTransform>() : nullptr;
        if (!rect) {
          std::printf("%s missing\n", argv[i]);
          continue;
        }
        Vec2 c[4];
        rect->worldCorners(c);
        // The engine's screen counts y upwards; a page counts it down from the top.
        std::printf("%s %.4f %.4f\n", argv[i], (c[0].x + c[2].x) / 2 / width, 1 - (c[0].y + c[2].y) / 2 / height);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return status;
}
