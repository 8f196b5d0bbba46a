// The race manager's challenge race: set-up, the names on the intro, the
// search messages, reading the opponent with the single-player fallback, the
// arrow to an off-screen ghost and the result on the completion screen.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "data/LevelCatalogue.h"
#include "data/SettingsKeys.h"
#include "net/WebRequest.h"
#include "net/protocol/GhostJson.h"
#include "platform/Engine.h"
#include "platform/present/Camera.h"
#include "platform/present/VideoPlayer.h"
#include "platform/present/device/Device.h"
#include "race/IngameManager.h"
#include "net/protocol/TextRules.h"
#include "race/IngameManagerDetail.h"

namespace wompel {

using namespace race_detail;

namespace {

// One search message per window of the timer (around 8, 15, 30 and 45 s).
struct SearchMessage {
  int32_t seconds;
  const char* toast;
};
constexpr SearchMessage kSearchMessages[] = {
    {8, "Wir suchen noch einen Gegner..."},
    {15, "Wir suchen noch einen Gegner!"},
    {30, "Wir suchen noch einen Gegner..."},
    {45, "Wir suchen noch einen Gegner!"},
};

// The completion panel's top plank (tools/race/make_level_common.py): after a
// lost challenge the opponent line above the game-over heading.
constexpr float kLostOpponentLineY = 385;
constexpr float kLostHeadingY = 290;
// Two buttons of the completion panel side by side (the 600-unit buttons at 0.7 fit the 1000-unit panel).
constexpr float kSideBySideButtonX = 220;
constexpr float kSideBySideButtonScale = 0.7f;

}  // namespace

bool IngameManager::isTimerAroundSeconds(float timer, int32_t v) {
  return timer > static_cast<float>(v) - 0.25f && timer < static_cast<float>(v) + 0.25f;
}

void IngameManager::setupChallenge() {
  Engine& e = engine();
  // The arrow: an instance of the resource, beside the intro, its image hidden.
  if (GameObject* a = e.instantiatePrefab("arrow", Vec3{}, Intro ? Intro->parent() : nullptr)) {
    arrow = a;
    if (Image* img = a->getComponentInChildren<Image>(true)) {
      img->setEnabled(false);
      const Device* d = e.system<Device>();
      const float height = d && d->screenHeight() > 0 ? static_cast<float>(d->screenHeight()) : 1080.0f;
      const float s = 750.0f / height;
      img->gameObject().transform().setLocalScale({s, s, s});
    }
  }
  isMultiplayer = true;
  setActive(wompelGhost, true);
  showGhostLabel(false);  // the label would show over the intro
  if (VideoPlayer* vp = introVP.get()) vp->clip = "multiIntro";
  if (VideoPlayer* vp = outroVP.get()) {
    singleplayerOutro = vp->clip;
    vp->clip = "multiOutro";
  }
  if (WebRequest* web = wr.get()) {
    if (!presetOpponent.empty()) {
      web->currentGhostString = presetOpponent;
      web->ghostIsReady = true;
    } else {
      const std::string me = e.settings().getString(keys::PlayerNameWithHashtag);
      startRoutine(web->GetGhostForLevel(serverLevelId(levelName(), levelVersion), me));
    }
  }
}

void IngameManager::updateChallengeNames() {
  if (!myName) myName = textOf(engine().findWithTag("myMultiplayerName"));
  if (!enemyName) enemyName = textOf(engine().findWithTag("enemyMultiplayerName"));
  if (!isMultiplayer || enemyNameShown) return;
  const SettingsStore& store = engine().settings();
  const bool revenge = store.getInt(keys::IsRevenge) == 1;
  const bool replied = wr && wr->ghostIsReady;
  if (!replied && !revenge && !ghostIsCreated) return;
  // Once the opponent has been read, its record names it: in a revenge race
  // that is the stored opponent even if the server has just sent another.
  if (!ghostIsCreated) {
    Result<Ghost> g = readGhostRecord(revenge ? store.getString(keys::CurrentGhost) : wr->currentGhostString);
    if (!g) return;  // no names; tried again next frame
    ghosty = std::move(*g);
  }
  VideoPlayer* vp = introVP.get();
  if (!vp || vp->frame() >= 60) {
    if (Text* t = myName.get()) t->text = nicknameForScreen(store.getString(keys::PlayerNameWithHashtag));
    if (Text* t = enemyName.get()) t->text = nicknameForScreen(ghosty.nickname);
    enemyNameShown = true;
  }
  if (Device* d = engine().system<Device>()) d->cancelToast();
}

void IngameManager::updateSearchMessages() {
  if (!isMultiplayer) return;
  VideoPlayer* vp = introVP.get();
  // Only while the intro is on screen and holds its last frame.
  if (!vp || !vp->gameObject().activeInHierarchy() || vp->frame() < vp->frameCount() - 1) return;
  Device* d = engine().system<Device>();
  if (!d || !d->internetReachable()) return;
  if (isTimerAroundSeconds(badInternetTimer, 1) && !recentlyToasted) {
    sendToast("Suche Gegner...");
    engine().log().info("1 Sekunde vergangen");
  }
  for (const SearchMessage& m : kSearchMessages) {
    if (isTimerAroundSeconds(badInternetTimer, m.seconds) && !recentlyToasted) {
      sendToast(m.toast);
      engine().log().info(std::to_string(m.seconds) + " Sekunde vergangen");
      break;
    }
  }
  const bool inWindow = isTimerAroundSeconds(badInternetTimer, 1) ||
                        std::any_of(std::begin(kSearchMessages), std::end(kSearchMessages),
                                    [this](const SearchMessage& m) { return isTimerAroundSeconds(badInternetTimer, m.seconds); });
  if (!inWindow) recentlyToasted = false;
}

void IngameManager::readChallengeGhost() {
  if (!isMultiplayer) return;
  if (!ghostReplyTaken_) {
    if (wr && wr->ghostIsReady) {
      ghostFromAPI = wr->currentGhostString;
      ghostReplyTaken_ = true;
    }
    return;
  }
  if (ghostIsCreated || newGhostPositions.size() > 1 || newGhostRotations.size() > 1) return;
  try {
    createGhostLists(ghostFromAPI);
  } catch (const std::exception& err) {
    engine().log().info(std::string("Gegner unlesbar: ") + err.what());
    fallBackToSingleplayer();
  }
}

void IngameManager::fallBackToSingleplayer() {
  engine().log().info("Lade Singleplayer");
  engine().settings().setInt(keys::IsMultiplayerActive, 0);
  if (VideoPlayer* vp = outroVP.get()) vp->clip = singleplayerOutro;
  isMultiplayer = false;
  // Nobody to race against: no ghost car standing at the start, no arrow.
  setActive(wompelGhost, false);
  setActive(arrow, false);
}

void IngameManager::showGhostLabel(bool on) {
  if (Text* t = textOf(engine().findWithTag("ghostName"))) t->setEnabled(on);
}

void IngameManager::updateArrow() {
  GameObject* a = arrow.get();
  GameObject* ghost = wompelGhost.get();
  Camera* cam = Camera::main(engine());
  const Device* d = engine().system<Device>();
  Image* img = a ? a->getComponentInChildren<Image>(true) : nullptr;
  if (!img || !ghost || !cam || !d) return;
  const auto width = static_cast<float>(d->screenWidth());
  const auto height = static_cast<float>(d->screenHeight());
  const Vec3 v = cam->worldToViewportPoint(ghost->transform().position());
  GameObject& o = img->gameObject();
  const auto* rt = o.getComponent<RectTransform>();
  const float arrowWidth = rt ? rt->rect().width : 0.0f;
  if (v.x < 0 || v.x > 1) {
    const bool left = v.x < 0;
    img->setEnabled(true);
    Transform& t = uiTransform(o);
    t.setRotation(Quat::fromZDegrees(left ? -90.0f : 90.0f));
    const float x = left ? width * 0.05f + arrowWidth * 0.5f : width * 0.95f - arrowWidth * 0.5f;
    t.setPosition({x, v.y * height, t.position().z});
  } else {
    img->setEnabled(false);
  }
}

int32_t IngameManager::challengeResult(int32_t raw, std::string& text) const {
  if (outroAlreadySwitched) {
    text = "Dein Gegner war leider schneller!\n\n";
    return std::max(0, raw - 1500);
  }
  text = "Du hast gegen " + (enemyName ? enemyName->text : std::string()) + " gewonnen!\n\n";
  return raw > INT32_MAX - 1500 ? INT32_MAX : raw + 1500;
}

void IngameManager::arrangeChallengePanel(GameObject& panel) {
  if (!outroAlreadySwitched) {
    // Won: no rematch offered.
    if (GameObject* again = panel.child(4)) again->setActive(false);
    return;
  }
  // Lost: the popup's heading replaces the panel's, at the top of the panel.
  std::vector<GameObject*> rest;
  for (int i = 1; i < panel.childCount(); ++i) rest.push_back(panel.child(i));
  if (GameObject* heading = panel.child(0)) engine().destroy(heading);
  GameObject* popup = gameOverPopup.get();
  if (!popup) return;
  for (int i : {0, 1}) {
    GameObject* src = popup->child(i);
    if (!src) continue;
    GameObject* copy = engine().instantiate(*src, std::nullopt, std::nullopt, &panel);
    if (copy) {
      // On the top plank under the opponent line, clear of the result text below.
      Transform& from = uiTransform(*src);
      Transform& to = uiTransform(*copy);
      to.setLocalScale(from.localScale());
      to.setLocalPosition({from.localPosition().x, kLostHeadingY, from.localPosition().z});
    }
  }
  // Children are kept in order of arrival: the others go behind the copies.
  for (GameObject* o : rest) {
    o->setParent(nullptr);
    o->setParent(&panel);
  }
  // Both ways out share the bottom plank, inside the frame: the rematch left, the map right.
  for (auto [name, x] : {std::pair{"RestartButton", -kSideBySideButtonX}, std::pair{"BackButton", kSideBySideButtonX}}) {
    if (GameObject* b = panel.findChild(name)) {
      Transform& tr = uiTransform(*b);
      tr.setLocalPosition({x, tr.localPosition().y, tr.localPosition().z});
      tr.setLocalScale({kSideBySideButtonScale, kSideBySideButtonScale, 1});
    }
  }
}

void IngameManager::showChallengeOpponent() {
  Text* line = nullptr;
  if (CompletionScreen) {
    // The line is hidden until now, so a tag lookup (active objects only) would miss it.
    for (Text* t : CompletionScreen->getComponentsInChildren<Text>(true))
      if (t->gameObject().tag() == "challengeOpponent") line = t;
  }
  if (!line) return;
  const std::string name = enemyName && !enemyName->text.empty() ? enemyName->text : nicknameForScreen(ghosty.nickname);
  line->text = "Wettrennen gegen " + name + (outroAlreadySwitched ? ": verloren" : ": gewonnen");
  if (outroAlreadySwitched) {
    // The popup's heading now stands where this line was; it takes the
    // place of the panel's own heading at the top instead.
    Transform& tr = uiTransform(line->gameObject());
    tr.setLocalPosition({tr.localPosition().x, kLostOpponentLineY, tr.localPosition().z});
  }
  line->gameObject().setActive(true);
}

}  // namespace wompel
