#pragma once
// The shipped "Workshop" scene, headless, with the race tests' world (an
// in-memory store, scripted input, headless device and audio). Buttons are
// pressed where a player would press them: at the centre of their rectangle.
#include <string>

#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "platform/present/audio/AudioSource.h"
#include "platform/present/UiSystem.h"
#include "race/RaceTestSupport.h"
#include "workshop/WorkshopManager.h"

namespace wompel::test {

inline RaceOptions workshopScene(std::function<void(Engine&, MemorySettingsStore&)> before = {}, int width = 1920,
                                 int height = 1080) {
  RaceOptions o = realLevel();
  o.scene = "Workshop";
  o.screenWidth = width;
  o.screenHeight = height;
  o.before = std::move(before);
  return o;
}

inline std::function<void(Engine&, MemorySettingsStore&)> withMoney(int32_t money) {
  return [money](Engine&, MemorySettingsStore& s) { s.setInt(keys::Money, money); };
}

struct WorkshopWorld : RaceWorld {
  explicit WorkshopWorld(RaceOptions o = workshopScene()) : RaceWorld(std::move(o)) {}

  WorkshopManager& manager() { return *engine->findObjectOfType<WorkshopManager>(); }
  GameObject* canvas() { return engine->find("Canvas"); }
  // An object below the canvas by its path, shown or not ("CategoryBar/Racing Reifen").
  GameObject* ui(const std::string& path) { return canvas() ? canvas()->findChild(path) : nullptr; }
  GameObject* item(const std::string& name) { return ui("CategoryBar/" + name); }
  GameObject* car() { return manager().currentWompelCar.get(); }
  bool shown(GameObject* o) { return o && o->activeInHierarchy(); }
  bool shown(const std::string& path) { return shown(ui(path)); }

  // Drives the intro to its end and lets the category bar come up.
  void driveIn() {
    until([this] { return manager().wompelcarHasReacedEndPosition; }, 400);
    frames(1);
  }
  // Presses and releases on the object's centre; false when it is not there to press.
  bool press(GameObject* o) {
    if (!shown(o)) return false;
    engine->system<UiSystem>()->layoutAll();
    Vec2 c[4];
    o->getComponent<RectTransform>()->worldCorners(c);
    input->tap(nextFrame(), (c[0] + c[2]) * 0.5f);
    frames(3);
    return true;
  }
  bool press(const std::string& path) { return press(ui(path)); }
  // A category hidden by an open menu is reached through that menu's back tile.
  bool openMenu(const std::string& category) {
    const std::string button = "CategoryBar/Kategorie " + category;
    if (!shown(button)) {
      for (const char* back : {"ReifenZurueck", "SpoilerZurueck", "AuspuffZurueck", "LackZurueck"}) {
        if (shown(item(back))) press(item(back));
      }
    }
    return press(button);
  }
  bool pressItem(const std::string& name) { return press(item(name)); }
  bool buy() { return press("KaufenUndMontieren") && press("Bestätigung/Tafel/Ja"); }
  // Opens the menu, selects the item and buys it after the confirmation.
  bool buyItem(const std::string& category, const std::string& name) {
    return openMenu(category) && pressItem(name) && buy();
  }
  Text* label(const std::string& itemName) { return item(itemName)->findChild(itemName == "Standard Reifen" ? "Inhalt/Preis" : "Preis")->getComponent<Text>(); }
  // Index of the one shown child of a car group, -1 none, -2 several.
  int shownVariant(int group) {
    GameObject* g = car()->child(group);
    int found = -1;
    for (int i = 0; i < g->childCount(); ++i) {
      if (g->child(i)->activeSelf()) found = found == -1 ? i : -2;
    }
    return found;
  }
  // Waits for the map that the back button loads behind the loading overlay.
  bool reachMap() {
    return until([this] { return engine->scenes().activeScene().name() == "MapScene"; }, 300);
  }
  // Copies of an effect sounding now (the workshop's effects are one-shots).
  int sounding(const std::string& name) {
    AudioManager* am = AudioManager::find(*engine);
    for (Sound& s : am->sounds) {
      if (s.name == name && s.source) return s.source->oneShotsPlaying();
    }
    return 0;
  }
  Vec3 shadowPosition() { return manager().shadow->transform().localPosition(); }
  Vec3 shadowScale() { return manager().shadow->transform().localScale(); }
};

}  // namespace wompel::test
