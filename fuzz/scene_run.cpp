// A scene file that loads must also run: the input becomes the only scene of a
// scratch asset folder (prefabs, sprites, sounds and videos are the real
// ones), is loaded through the scene manager like any level and runs a few
// frames with every game behaviour. A crash, an escaping exception or
// undefined behaviour in any of them is a finding.
#include <memory>

#include "GameEngine.h"
#include "platform/SceneManager.h"

using namespace wompel;
namespace fs = std::filesystem;

namespace {

const fs::path& assets() {
  static const fs::path dir = [] {
    const fs::path d = fuzz::scratchDir() / "assets";
    fs::create_directories(d / "scenes");
    for (const char* sub : {"prefabs", "sprites", "audio", "video", "text", "fonts"}) {
      const fs::path real = fs::path(fuzz::assetDir()) / sub;
      if (fs::exists(real)) fs::create_directory_symlink(real, d / sub);
    }
    fuzz::writeFile(d / "scenes" / "build.json", "[\"fuzz\"]");
    return d;
  }();
  return dir;
}

Engine& engine() {
  static Engine* e = [] {
    EngineOptions o;
    o.assetDir = assets().string();
    return fuzz::makeGameEngine(o).release();  // lives for the whole run
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Engine& e = engine();
  fuzz::writeFile(assets() / "scenes" / "fuzz.json", fuzz::asText(data, size));
  if (!e.scenes().loadScene("fuzz")) return 0;
  e.runFrame(0);  // the scene comes in at the end of this frame
  for (int i = 0; i < 6; ++i) e.runFrame(0.02f);
  return 0;
}
