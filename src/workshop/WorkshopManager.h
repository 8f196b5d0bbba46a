#pragma once
// The workshop scene's one manager: the car drives in, the four category
// menus offer what the money buys (or what was bought before), an item is
// previewed on the car when pressed, bought after a confirmation, fitted again
// for 0 later, or taken off. Equipment, money and the bought list live in the
// stored settings; the race, the ghost and the map read them from there.
//
// Item buttons are named like their items (the bought list stores those
// names); each calls select() with its identifier (workshop/WorkshopCatalogue.h).
#include <cstdint>
#include <string>
#include <vector>

#include "core/Math.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/GameObject.h"
#include "platform/Ref.h"

namespace wompel {

class AudioManager;
class Button;
class Text;
class UiMethods;

class WorkshopManager : public Behaviour {
public:
  // ---- prices in bottle caps (scene), in this order ----
  int32_t goldenWheelsPrice = 1500;
  int32_t monsterWheelsPrice = 2500;
  int32_t greenSpoilerPrice = 800;
  int32_t greySpoilerPrice = 1400;
  int32_t goldenSpoilerPrice = 2200;
  int32_t greenExhaustPrice = 900;
  int32_t greyExhaustPrice = 1500;
  int32_t goldenExhaustPrice = 2300;
  int32_t lightningSkinPrice = 600;
  int32_t flameSkinPrice = 1000;
  int32_t racingSkinPrice = 1300;

  // ---- pending purchase, set by the price lookup ----
  std::string prePrefsIdentifierKey;   // the stored key a purchase writes
  int32_t prePrefsIdentifierValue = 0; // the index it writes

  // ---- purchase state and its widgets ----
  int32_t currentMoney = 0;            // as last read or changed here
  std::string currentSelectedItem;     // name of the item button pressed last
  int32_t priceOfCurrentSelected = 0;  // its price; 0 once known to be bought
  Ref<Text> currentMoneyText;          // (scene)
  Ref<GameObject> selectionFrame;      // around a selected item that is not fitted (scene)
  Ref<GameObject> removeFrame;         // around a selected item that is fitted (scene)
  Ref<GameObject> confirmationDialog;  // (scene)
  Ref<Text> confirmationText;          // (scene)
  Ref<Button> kaufenUndMontierenButton;// buy and fit (scene)
  Color enoughMoneyColor{1, 1, 1, 1};            // price labels (scene)
  Color notEnoughMoneyColor{0.9f, 0.29f, 0.23f, 1};
  Ref<AudioManager> am;                // tag "AudioManager"

  // ---- screens and preview ----
  Ref<GameObject> shadow;              // tag "workshopShadow"
  Ref<GameObject> currentWompelCar;    // the workshop car (scene)
  Ref<GameObject> introEndPosition;    // where the drive-in ends; only x counts (scene)
  Ref<Button> wheelsParent, spoilerParent, exhaustsParent, skinsParent;  // category buttons (scene)
  Ref<Button> reifen00, reifen01, reifen02, reifen03;      // (scene) reifen01..03: wheels 0..2
  Ref<Button> spoiler00, spoiler01, spoiler02, spoiler03;  // (scene) index k at k
  Ref<Button> auspuff00, auspuff01, auspuff02, auspuff03;
  Ref<Button> skin00, skin01, skin02, skin03;
  // Covers of the eleven priced items (scene).
  Ref<Button> reifen02Inactive, reifen03Inactive;
  Ref<Button> greenSpoilerInactve, greySpoilerInactive, goldenSpoilerInactive;
  Ref<Button> greenExhaustInactive, greyExhaustInactive, goldenExhaustInactive;
  Ref<Button> lightningSkinInactive, flameSkinInactive, racingSkinInactive;
  // Built once at start (listButtons): the category buttons, then per
  // category its four item buttons followed by its covers.
  std::vector<Ref<Button>> parents;
  std::vector<Ref<Button>> wheels, spoilers, exhausts, skins;
  std::vector<std::vector<Ref<Button>>*> allButtonsExeptParents;
  bool wompelcarHasReacedEndPosition = false;
  int32_t currentSpoiler = 0, currentExhaust = 0, currentSkin = 0, currentWheels = 0;  // at the last refresh

  static constexpr const char* kShadowTag = "workshopShadow";
  static constexpr float kIntroDistance = 15;     // units left of the intro end
  static constexpr float kIntroSpeed = 7;         // units per second
  static constexpr float kWheelTurn = -100;       // degrees per second while driving in

  WOMPEL_COMPONENT(WorkshopManager)
  static void fields(FieldList<WorkshopManager>& f);
  static void registerMethods(UiMethods& methods);

  // ---- catalogue and bought list ----
  // Price of an item button's identifier (exact match); sets the pending key
  // and index. -1 for an unknown identifier, which leaves them as they were.
  int32_t getPriceOfSelectedItemAndStorePrePrefsIdentifier(const std::string& identifier);
  bool isAlreadyBought(const std::string& itemName) const;
  void updateAlreadyBoughtPrefs(const std::string& itemName);

  // ---- purchase, fitting and removal (bound to buttons) ----
  void select(const std::string& identifier);
  void showConfirmationDialog();
  void buyButtonClicked();
  void cancelConfirmation();
  void removeItem();
  void drawSelectionFrameAroundButton();
  bool isCurrentlyEquipped(const std::string& itemName);
  // Price label of an item: `container` child 1 (child 0 with a single child).
  void setPriceColor(GameObject* container, int32_t price, bool isAleadyBought);
  void updateMoney();

  // ---- screens ----
  void showMainButtons();
  void showWeelsMenu();
  void showSpoilerMenu();
  void showExhaustMenu();
  void showSkinMenu();
  void loadMap();
  void buttonClick();
  void updateWompelCarLook();
  void updateCurrentSubMenu();
  void doPreview(const std::string& identifier);
  void rearrangeShadow(const std::string& name);
  void listButtons();

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  AudioManager* audio();
  void play(const char* sound);
  GameObject* categoryBar() const;
  void showMenu(int category);
  void setCameraSizeForScreen();
  // Log lines for stored values the workshop cannot read as they are.
  void reportDamagedStore();
  // The purchase's three stored writes, with nothing in between.
  void storePurchase();
  bool purchaseAllowed();
};

}  // namespace wompel
