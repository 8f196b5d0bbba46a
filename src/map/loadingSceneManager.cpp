#include "map/loadingSceneManager.h"

#include "data/SettingsKeys.h"
#include "loading/LoadingScreen.h"
#include "platform/Engine.h"

namespace wompel {

void loadingSceneManager::start() {
  SettingsStore& settings = engine().settings();
  // The menu plays its opening video once per start of the game.
  settings.setString(keys::HasRecentlyPlayed, keys::TextFalse);
  // Music and sounds are on at every start, whatever the last run switched off.
  settings.setInt(keys::Music, 1);
  settings.setInt(keys::Sounds, 1);
  engine().time().setTargetFrameRate(kTargetFrameRate);
  AsyncUploadSettings& upload = engine().scenes().asyncUpload();
  upload.timeSliceMs = 4;
  upload.bufferSizeMb = 16;
  upload.persistentBuffer = true;
  // An unknown or broken menu scene is logged by the engine; the game stays here.
  loadThroughOverlay(engine(), kFirstRealScene);
}

}  // namespace wompel
