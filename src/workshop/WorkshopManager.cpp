/*
 * Runs the workshop scene: the car drives in, then the player browses four categories, previews
 * parts and buys, fits or removes them. The settings store holds the truth (equipped indices,
 * money, bought list); the members are copies that updateMoney and updateWompelCarLook refresh. A
 * selection changes only the shown car and the pending key, index and price, and buyButtonClicked
 * turns these into stored values. Each menu is built on showMainButtons, which puts the stored
 * look back and so drops a preview. The button lists, the price tables and the catalogue rely on
 * the same category and item order.
 */
#include "workshop/WorkshopManager.h"

#include <array>
#include <cmath>
#include <type_traits>

#include "audio/AudioManager.h"
#include "data/SettingsKeys.h"
#include "loading/LoadingScreen.h"
#include "platform/Engine.h"
#include "platform/present/Camera.h"
#include "platform/present/Ui.h"
#include "platform/present/UiEvent.h"
#include "platform/present/UiSystem.h"
#include "platform/present/device/Device.h"
#include "vehicle/WompelCarUpdater.h"
#include "workshop/WorkshopCatalogue.h"

namespace wompel {

using workshop::Category;

namespace {

// Child positions below the car object. update turns the two wheel groups, and doPreview switches
// the variants inside all five.
constexpr int kSpoilerGroup = 1, kExhaustGroup = 2, kSkinGroup = 3, kFrontWheels = 4, kBackWheels = 5;

// Local shadow heights for fitted or previewed wheels 0, 1, 2.
constexpr std::array<float, 3> kShadowY{-7.3f, -8.1f, -9.1f};
// The shadow widened for a spoiler or an exhaust (local x, scale x), and plain.
constexpr Vec2 kWideShadow{-1.75f, 1.2f}, kPlainShadow{0, 1};

// The object of a referenced object or component, nullptr once it is gone.
template <class T>
GameObject* objectOf(const Ref<T>& r) {
  if (T* c = r.get()) {
    if constexpr (std::is_same_v<T, GameObject>) return c;
    else return &c->gameObject();
  }
  return nullptr;
}
void setActive(GameObject* o, bool on) {
  if (o) o->setActive(on);
}
template <class T>
void setActive(const Ref<T>& r, bool on) {
  setActive(objectOf(r), on);
}
// Looks at the button's own flag, so a category button counts as showing even while the bar above
// it is hidden.
bool showing(const Ref<Button>& b) { return b && b->gameObject().activeSelf(); }

// Text of a price label: the object's own text, else the first below it.
Text* labelText(GameObject* o) {
  if (!o) return nullptr;
  if (Text* t = o->getComponent<Text>()) return t;
  return o->getComponentInChildren<Text>(true);
}

// Hides every child of a variant group and shows child `index`.
void showGroupChild(GameObject* group, int32_t index, int count) {
  // Hiding comes first, so the chosen child ends up as the only visible one: index 2 of 3 switches
  // 0, 1 and 2 off and then 2 on again.
  if (!group) return;
  for (int i = 0; i < count; ++i) setActive(group->child(i), false);
  setActive(group->child(index), true);
}

}  // namespace

// Ties the members to the names they are listed under. The texts are separate from the C++
// identifiers, so renaming a member leaves its listed name as it is; the odd spellings are part of
// these names.
void WorkshopManager::fields(FieldList<WorkshopManager>& f) {
  using M = WorkshopManager;
  f.add("goldenWheelsPrice", &M::goldenWheelsPrice)
      .add("monsterWheelsPrice", &M::monsterWheelsPrice)
      .add("greenSpoilerPrice", &M::greenSpoilerPrice)
      .add("greySpoilerPrice", &M::greySpoilerPrice)
      .add("goldenSpoilerPrice", &M::goldenSpoilerPrice)
      .add("greenExhaustPrice", &M::greenExhaustPrice)
      .add("greyExhaustPrice", &M::greyExhaustPrice)
      .add("goldenExhaustPrice", &M::goldenExhaustPrice)
      .add("lightningSkinPrice", &M::lightningSkinPrice)
      .add("flameSkinPrice", &M::flameSkinPrice)
      .add("racingSkinPrice", &M::racingSkinPrice)
      .add("prePrefsIdentifierKey", &M::prePrefsIdentifierKey)
      .add("prePrefsIdentifierValue", &M::prePrefsIdentifierValue)
      .add("currentMoney", &M::currentMoney)
      .add("currentSelectedItem", &M::currentSelectedItem)
      .add("priceOfCurrentSelected", &M::priceOfCurrentSelected)
      .add("currentMoneyText", &M::currentMoneyText)
      .add("selectionFrame", &M::selectionFrame)
      .add("removeFrame", &M::removeFrame)
      .add("confirmationDialog", &M::confirmationDialog)
      .add("confirmationText", &M::confirmationText)
      .add("kaufenUndMontierenButton", &M::kaufenUndMontierenButton)
      .add("enoughMoneyColor", &M::enoughMoneyColor)
      .add("notEnoughMoneyColor", &M::notEnoughMoneyColor)
      .add("currentWompelCar", &M::currentWompelCar)
      .add("introEndPosition", &M::introEndPosition)
      .add("wheelsParent", &M::wheelsParent)
      .add("spoilerParent", &M::spoilerParent)
      .add("exhaustsParent", &M::exhaustsParent)
      .add("skinsParent", &M::skinsParent)
      .add("reifen00", &M::reifen00).add("reifen01", &M::reifen01).add("reifen02", &M::reifen02).add("reifen03", &M::reifen03)
      .add("spoiler00", &M::spoiler00).add("spoiler01", &M::spoiler01).add("spoiler02", &M::spoiler02).add("spoiler03", &M::spoiler03)
      .add("auspuff00", &M::auspuff00).add("auspuff01", &M::auspuff01).add("auspuff02", &M::auspuff02).add("auspuff03", &M::auspuff03)
      .add("skin00", &M::skin00).add("skin01", &M::skin01).add("skin02", &M::skin02).add("skin03", &M::skin03)
      .add("reifen02Inactive", &M::reifen02Inactive)
      .add("reifen03Inactive", &M::reifen03Inactive)
      .add("greenSpoilerInactve", &M::greenSpoilerInactve)
      .add("greySpoilerInactive", &M::greySpoilerInactive)
      .add("goldenSpoilerInactive", &M::goldenSpoilerInactive)
      .add("greenExhaustInactive", &M::greenExhaustInactive)
      .add("greyExhaustInactive", &M::greyExhaustInactive)
      .add("goldenExhaustInactive", &M::goldenExhaustInactive)
      .add("lightningSkinInactive", &M::lightningSkinInactive)
      .add("flameSkinInactive", &M::flameSkinInactive)
      .add("racingSkinInactive", &M::racingSkinInactive)
      .add("wompelcarHasReacedEndPosition", &M::wompelcarHasReacedEndPosition);
}

// The methods the UI can call by name. awake hands these to the UiSystem, if there is one.
void WorkshopManager::registerMethods(UiMethods& methods) {
  using M = WorkshopManager;
  methods.add("select", &M::select)
      .add("showConfirmationDialog", &M::showConfirmationDialog)
      .add("buyButtonClicked", &M::buyButtonClicked)
      .add("cancelConfirmation", &M::cancelConfirmation)
      .add("removeItem", &M::removeItem)
      .add("showMainButtons", &M::showMainButtons)
      .add("showWeelsMenu", &M::showWeelsMenu)
      .add("showSpoilerMenu", &M::showSpoilerMenu)
      .add("showExhaustMenu", &M::showExhaustMenu)
      .add("showSkinMenu", &M::showSkinMenu)
      .add("loadMap", &M::loadMap)
      .add("buttonClick", &M::buttonClick);
}

// ---------------------------------------------------------------- start-up and frames

void WorkshopManager::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
  setActive(confirmationDialog, false);
  // Puts the car kIntroDistance short of the end position, on x alone; height and depth stay as
  // the scene has them.
  if (GameObject* car = currentWompelCar.get(); car && introEndPosition) {
    Vec3 p = car->transform().position();
    p.x = introEndPosition->transform().position().x - kIntroDistance;
    car->transform().setPosition(p);
  }
  // The flag is also a listed field, so it is cleared here to make the drive-in start from the
  // beginning.
  wompelcarHasReacedEndPosition = false;
  shadow = engine().findWithTag(kShadowTag);
  reportDamagedStore();
  // The order matters: updateWompelCarLook fills the equipped indices that showMainButtons needs
  // for the shadow, and listButtons fills the lists it walks through.
  updateMoney();
  updateWompelCarLook();
  listButtons();
  showMainButtons();
  // The category buttons were just switched on, but their common parent stays off until update
  // sees that the car has arrived.
  setActive(categoryBar(), false);
}

void WorkshopManager::start() {
  // A second try for a shadow that could not be found in awake. The arrangement is repeated
  // because the earlier call returned without doing anything.
  if (!shadow) {
    shadow = engine().findWithTag(kShadowTag);
    rearrangeShadow("");
  }
  if (AudioManager* a = audio()) {
    // Stopping comes first, so that it cannot reach the workshop loop started after it.
    a->StopAllMusic();
    a->PlaySound("LoopWerkstatt");
  }
  setCameraSizeForScreen();
}

void WorkshopManager::setCameraSizeForScreen() {
  Device* device = engine().system<Device>();
  Camera* cam = Camera::main(engine());
  // The height check also protects the division below.
  if (!device || !cam || device->screenHeight() <= 0) return;
  const float ratio = static_cast<float>(device->screenWidth()) / static_cast<float>(device->screenHeight());
  // 1920 x 1080 gives 1.78 and size 5; 1024 x 768 gives 1.33 and size 8. A ratio such as 1.6 lies
  // more than 0.1 from both and takes the last branch, with size 5.
  if (std::fabs(ratio - 16.0f / 9.0f) < 0.1f) {
    cam->orthographicSize = 5;
  } else if (std::fabs(ratio - 4.0f / 3.0f) < 0.1f) {
    engine().log().info("IPAD " + std::to_string(ratio));
    cam->orthographicSize = 8;
  } else {
    engine().log().info("wide!");
    cam->orthographicSize = 5;
  }
}

void WorkshopManager::update() {
  // Once the car has arrived, this is all a frame does. The bar therefore appears in the frame
  // after the arrival.
  if (wompelcarHasReacedEndPosition) {
    setActive(categoryBar(), true);
    return;
  }
  GameObject* car = currentWompelCar.get();
  if (!car || !introEndPosition) {
    wompelcarHasReacedEndPosition = true;  // nothing to drive in
    return;
  }
  const float dt = engine().time().deltaTime();
  Transform& t = car->transform();
  // The step is scaled by the frame time, so the speed does not depend on the frame rate. The
  // arrival test below looks at x only, which needs a car whose right side points towards growing
  // x.
  t.translate(t.right() * (kIntroSpeed * dt));
  for (int group : {kFrontWheels, kBackWheels}) {
    // The whole group turns, not a single wheel variant, so whichever variant is visible spins
    // along.
    if (GameObject* w = car->child(group)) w->transform().setLocalEulerZ(w->transform().localEulerZ() + kWheelTurn * dt);
  }
  const float endX = introEndPosition->transform().position().x;
  if (t.position().x >= endX) {
    // Stop on the lift itself, whatever the frame time was.
    Vec3 p = t.position();
    p.x = endX;
    t.setPosition(p);
    wompelcarHasReacedEndPosition = true;
  }
}

// The bar is found as the parent of the first category button. Before listButtons has run,
// wheelsParent stands in, which is the same button that later comes first in the list. The result
// is nullptr when the button or its parent is missing.
GameObject* WorkshopManager::categoryBar() const {
  GameObject* first = parents.empty() ? objectOf(wheelsParent) : objectOf(parents.front());
  return first ? first->parent() : nullptr;
}

void WorkshopManager::listButtons() {
  // The order here matches the category numbers 0 to 3 of showMenu.
  parents = {wheelsParent, spoilerParent, exhaustsParent, skinsParent};
  // The four buttons come first and the covers for unaffordable parts after them.
  // isCurrentlyEquipped turns a stored index into a position in these lists, so inserting a button
  // in front would shift every match.
  wheels = {reifen00, reifen01, reifen02, reifen03, reifen02Inactive, reifen03Inactive};
  spoilers = {spoiler00, spoiler01, spoiler02, spoiler03, greenSpoilerInactve, greySpoilerInactive, goldenSpoilerInactive};
  exhausts = {auspuff00, auspuff01, auspuff02, auspuff03, greenExhaustInactive, greyExhaustInactive, goldenExhaustInactive};
  skins = {skin00, skin01, skin02, skin03, lightningSkinInactive, flameSkinInactive, racingSkinInactive};
  // Holds pointers to the member lists, not copies. Refilling a list keeps them valid; copying or
  // moving the manager would leave them pointing at the old object.
  allButtonsExeptParents = {&wheels, &spoilers, &exhausts, &skins};
}

AudioManager* WorkshopManager::audio() {
  // A manager placed in this scene hands over to the one that survived from the first scene.
  if (!am || am->isDuplicate()) am = AudioManager::find(engine());
  return am.get();
}

void WorkshopManager::play(const char* sound) {
  if (AudioManager* a = audio()) a->PlaySound(sound);
}

// Only reads and logs: a damaged value stays in the store. Wheels stored as 3 are reported because
// their highest index is 2, while 3 is valid for the other categories.
void WorkshopManager::reportDamagedStore() {
  SettingsStore& store = engine().settings();
  for (Category c : {Category::Wheels, Category::Spoiler, Category::Exhaust, Category::Skin}) {
    const int32_t v = store.getInt(workshop::storedKey(c));
    if (!workshop::validIndex(c, v)) {
      engine().log().warn(std::string("Werkstatt: gespeicherter Wert ") + std::to_string(v) + " unter \"" +
                          workshop::storedKey(c) + "\" ist keine Variante (0 bis " +
                          std::to_string(workshop::maxIndex(c)) + "); das Auto zeigt dort das Grundteil");
    }
  }
  const std::string list = store.getString(keys::AlreadyBought);
  if (list.empty()) return;
  std::vector<std::string> known;
  for (const workshop::Item& item : workshop::catalogue()) known.emplace_back(item.name);
  // The standard wheels have an empty catalogue name, which readBoughtList skips. Their button's
  // name is added instead, since a purchase appends the name of the pressed button.
  if (reifen01) known.push_back(reifen01->gameObject().name());
  const workshop::BoughtListReading r = workshop::readBoughtList(list, known);
  if (r.clean()) return;
  std::string line = "Werkstatt: die Liste der gekauften Teile ist beschädigt (" + std::to_string(list.size()) + " Bytes";
  if (r.unknownBytes) line += ", " + std::to_string(r.unknownBytes) + " Bytes ohne bekannten Namen";
  for (const std::string& d : r.doubled) line += ", doppelt: " + d;
  engine().log().warn(line + "); sie bleibt unverändert");
}

// ---------------------------------------------------------------- catalogue and bought list

int32_t WorkshopManager::getPriceOfSelectedItemAndStorePrePrefsIdentifier(const std::string& identifier) {
  // An unknown identifier gives -1, a price that purchaseAllowed turns down. A known one also sets
  // the key and index that storePurchase writes later.
  const workshop::Item* item = workshop::findItem(identifier);
  if (!item) return -1;
  // Same order as the catalogue without its first entry, the standard wheels. A new item needs its
  // price at the matching place.
  static constexpr std::array<int32_t WorkshopManager::*, 11> kPrices{
      &WorkshopManager::goldenWheelsPrice,  &WorkshopManager::monsterWheelsPrice, &WorkshopManager::greenSpoilerPrice,
      &WorkshopManager::greySpoilerPrice,   &WorkshopManager::goldenSpoilerPrice, &WorkshopManager::greenExhaustPrice,
      &WorkshopManager::greyExhaustPrice,   &WorkshopManager::goldenExhaustPrice, &WorkshopManager::lightningSkinPrice,
      &WorkshopManager::flameSkinPrice,     &WorkshopManager::racingSkinPrice};
  prePrefsIdentifierKey = workshop::storedKey(item->category);
  prePrefsIdentifierValue = item->index;
  // findItem returns a pointer into the catalogue, so the difference is the position: greySpoiler
  // is at 4 and takes kPrices[3], greySpoilerPrice. Position 0 costs nothing.
  const auto position = static_cast<std::size_t>(item - workshop::catalogue().data());
  return position == 0 ? 0 : this->*kPrices[position - 1];
}

bool WorkshopManager::isAlreadyBought(const std::string& itemName) const {
  return workshop::boughtListContains(engine().settings().getString(keys::AlreadyBought), itemName);
}

void WorkshopManager::updateAlreadyBoughtPrefs(const std::string& itemName) {
  SettingsStore& store = engine().settings();
  const std::string list = store.getString(keys::AlreadyBought);
  // The name is appended with no separator and only when it is new, so fitting an owned part again
  // leaves the list unchanged.
  if (!workshop::boughtListContains(list, itemName)) store.setString(keys::AlreadyBought, list + itemName);
}

// ---------------------------------------------------------------- selection and purchase

void WorkshopManager::select(const std::string& identifier) {
  play(workshop::lowerAscii(identifier).find("skin") != std::string::npos ? "workshopFarbe" : "workshopMontage");
  // This sets currentSelectedItem from the pressed button. The identifier argument serves the
  // price and the preview, while the button's name serves the bought list, the dialog and the
  // equipped check.
  drawSelectionFrameAroundButton();
  priceOfCurrentSelected = getPriceOfSelectedItemAndStorePrePrefsIdentifier(identifier);
  doPreview(identifier);
}

void WorkshopManager::drawSelectionFrameAroundButton() {
  UiSystem* ui = engine().system<UiSystem>();
  GameObject* pressed = ui ? ui->selected() : nullptr;
  // With nothing selected in the UI the name becomes empty and the frames keep their old position.
  currentSelectedItem = pressed ? pressed->name() : std::string();
  // Exactly one of the two frames is meant for an item: the remove frame for a fitted part, the
  // selection frame for another. The buy button goes with the selection frame.
  const bool fitted = isCurrentlyEquipped(currentSelectedItem);
  setActive(selectionFrame, !fitted);
  setActive(removeFrame, fitted);
  if (GameObject* frame = (fitted ? removeFrame : selectionFrame).get(); frame && pressed) {
    frame->transform().setPosition(pressed->transform().position());
  }
  setActive(kaufenUndMontierenButton, !fitted);
}

bool WorkshopManager::isCurrentlyEquipped(const std::string& itemName) {
  SettingsStore& store = engine().settings();
  struct Check {
    Category category;
    const std::vector<Ref<Button>>* list;
    int offset;
  };
  // The lists are filled on first need, in case this runs before awake has done it.
  if (wheels.empty()) listButtons();
  // The wheel list starts with reifen00, so its offset is 1: stored wheels 0 mean reifen01 and 2
  // mean reifen03. The other lists match directly, so spoiler 3 is spoiler03. With valid indices
  // the position is at most 3 and stays in front of the covers.
  for (const Check& c : {Check{Category::Wheels, &wheels, 1}, Check{Category::Spoiler, &spoilers, 0},
                         Check{Category::Exhaust, &exhausts, 0}, Check{Category::Skin, &skins, 0}}) {
    const int32_t index = store.getInt(workshop::storedKey(c.category));
    // A damaged stored index stands for no button.
    if (!workshop::validIndex(c.category, index)) continue;
    const Ref<Button>& b = (*c.list)[static_cast<std::size_t>(index + c.offset)];
    if (b && b->gameObject().name() == itemName) return true;
  }
  return false;
}

void WorkshopManager::showConfirmationDialog() {
  // The selection frame doubles as the sign that a part not yet fitted is selected; without it
  // there is nothing to confirm.
  if (!selectionFrame || !selectionFrame->activeSelf()) return;
  // An owned part is fitted again for nothing, and the dialog should show that price.
  if (isAlreadyBought(currentSelectedItem)) priceOfCurrentSelected = 0;
  if (Text* t = confirmationText.get()) {
    t->text = "Möchtest du " + currentSelectedItem + " für \n" + std::to_string(priceOfCurrentSelected) +
              " Kronkorken jetzt kaufen?";
  }
  setActive(confirmationDialog, true);
}

bool WorkshopManager::purchaseAllowed() {
  // The offer rule is the shop's money check; these only stop what no button
  // should reach: an item that is not in the catalogue, or one that the money
  // does not cover (which would leave the money below what the player had).
  if (prePrefsIdentifierKey.empty() || priceOfCurrentSelected < 0) {
    engine().log().warn("Werkstatt: Kauf ohne gültiges Teil (\"" + currentSelectedItem + "\") abgelehnt");
    return false;
  }
  // With 300 in hand, an unowned part for 500 is refused. A free or owned part passes whatever the
  // money is.
  if (priceOfCurrentSelected > 0 && !isAlreadyBought(currentSelectedItem) &&
      static_cast<int64_t>(currentMoney) < priceOfCurrentSelected) {
    engine().log().warn("Werkstatt: " + currentSelectedItem + " kostet " + std::to_string(priceOfCurrentSelected) +
                        ", vorhanden sind " + std::to_string(currentMoney) + " Kronkorken; Kauf abgelehnt");
    return false;
  }
  return true;
}

void WorkshopManager::storePurchase() {
  // One purchase is one change of the stored settings: the store saves whole
  // files atomically and only between frames, so these three writes reach the
  // disk together or not at all.
  SettingsStore& store = engine().settings();
  store.setInt(prePrefsIdentifierKey, prePrefsIdentifierValue);
  // Subtracts from the copy made by the last updateMoney, in 64 bits: 1200 minus 500 stores 700.
  // purchaseAllowed must have passed first, so that the price is not negative and the money covers
  // it.
  currentMoney = static_cast<int32_t>(static_cast<int64_t>(currentMoney) - priceOfCurrentSelected);
  store.setInt(keys::Money, currentMoney);
  updateAlreadyBoughtPrefs(currentSelectedItem);
}

void WorkshopManager::buyButtonClicked() {
  // Has to happen before the check and the payment, because storePurchase subtracts whatever price
  // is set here.
  if (isAlreadyBought(currentSelectedItem)) priceOfCurrentSelected = 0;
  const bool allowed = purchaseAllowed();
  if (allowed) play("workshopBezahlen");
  setActive(confirmationDialog, false);
  setActive(removeFrame, false);
  setActive(selectionFrame, false);
  setActive(kaufenUndMontierenButton, false);
  // Still uses the equipment from before the purchase. The menu rebuild further down arranges the
  // shadow again with the new values.
  rearrangeShadow("");
  if (!allowed) {
    // Rebuilding the menu also redraws the car from the store, which takes the refused preview
    // off.
    updateCurrentSubMenu();
    return;
  }
  storePurchase();
  // Comes before the menu rebuild, because showMenu decides covers and label colours from
  // currentMoney.
  updateMoney();
  updateCurrentSubMenu();
  updateWompelCarLook();
  if (Device* d = engine().system<Device>()) d->trackEvent("clicked buy and assemble in workshop");
}

void WorkshopManager::cancelConfirmation() {
  engine().log().info("dialogClosed");
  // Only the dialog closes. The selection, its frame and the preview stay, so the player can open
  // the dialog again.
  setActive(confirmationDialog, false);
}

void WorkshopManager::removeItem() {
  struct Removal {
    std::vector<Ref<Button>>* list;
    Category category;
    void (WorkshopManager::*rebuild)();
  };
  // The selected name is looked up in the button lists, and the first category that holds it is
  // reset. A name found in none of them changes nothing.
  for (const Removal& r : {Removal{&wheels, Category::Wheels, &WorkshopManager::showWeelsMenu},
                           Removal{&spoilers, Category::Spoiler, &WorkshopManager::showSpoilerMenu},
                           Removal{&exhausts, Category::Exhaust, &WorkshopManager::showExhaustMenu},
                           Removal{&skins, Category::Skin, &WorkshopManager::showSkinMenu}}) {
    bool holds = false;
    for (const Ref<Button>& b : *r.list) holds = holds || (b && b->gameObject().name() == currentSelectedItem);
    if (!holds) continue;
    // Index 0 is the bare part. The bought list is not touched, so the removed part can be fitted
    // again at price 0.
    engine().settings().setInt(workshop::storedKey(r.category), 0);
    updateWompelCarLook();
    // For a skin the sound comes before the menu rebuild, for the other categories after it.
    if (r.category == Category::Skin) {
      play("workshopEntfärben");
      (this->*r.rebuild)();
    } else {
      (this->*r.rebuild)();
      play("workshopDemontage");
    }
    return;
  }
}

// Writes the price label inside a button. With fewer than two children the first one is the label
// and reads "inkl"; otherwise the label is the second child.
void WorkshopManager::setPriceColor(GameObject* container, int32_t price, bool isAleadyBought) {
  if (!container) return;
  if (isAleadyBought) price = 0;
  if (container->childCount() < 2) {
    if (Text* t = labelText(container->child(0))) {
      t->text = "inkl";
      t->color = enoughMoneyColor;
    }
    return;
  }
  Text* t = labelText(container->child(1));
  if (!t) return;
  // An owned part has had its price set to 0 above and shows "0". With 300 in hand, an unowned
  // part for 500 shows "500" in notEnoughMoneyColor.
  t->text = price == -1 ? std::string("inkl") : std::to_string(price);
  t->color = currentMoney >= price || isAleadyBought ? enoughMoneyColor : notEnoughMoneyColor;
}

void WorkshopManager::updateMoney() {
  // The one place where currentMoney is read from the store. Covers, colours and the purchase
  // check use this copy, so it must be refreshed after the stored money changes.
  currentMoney = engine().settings().getInt(keys::Money);
  if (Text* t = currentMoneyText.get()) t->text = std::to_string(currentMoney);
}

// ---------------------------------------------------------------- screens

void WorkshopManager::showMainButtons() {
  // The common starting state: no frame, no buy button, no item buttons, all category buttons on.
  // showMenu calls this first and then adds its own part.
  setActive(removeFrame, false);
  setActive(selectionFrame, false);
  setActive(kaufenUndMontierenButton, false);
  if (wheels.empty()) listButtons();
  for (auto* list : allButtonsExeptParents) {
    for (const Ref<Button>& b : *list) setActive(b, false);
  }
  // Puts the stored parts back on the car and refreshes the equipped indices. The shadow call at
  // the end reads them, so it has to come later.
  updateWompelCarLook();
  for (const Ref<Button>& b : parents) setActive(b, true);
  rearrangeShadow("");
}

void WorkshopManager::showMenu(int category) {
  struct Priced {
    Ref<Button> WorkshopManager::*cover;
    const char* name;
    int32_t WorkshopManager::*price;
  };
  using M = WorkshopManager;
  // One row per category, in the order of the button lists. The names must equal those in the
  // catalogue and on the buttons, because ownership is looked up by name.
  static const std::vector<Priced> kPriced[4] = {
      {{&M::reifen02Inactive, "Racing Reifen", &M::goldenWheelsPrice},
       {&M::reifen03Inactive, "Monster Wheels", &M::monsterWheelsPrice}},
      {{&M::greenSpoilerInactve, "Wompel Heckspoiler", &M::greenSpoilerPrice},
       {&M::greySpoilerInactive, "Racing Heckspoiler", &M::greySpoilerPrice},
       {&M::goldenSpoilerInactive, "Deluxe Heckspoiler", &M::goldenSpoilerPrice}},
      {{&M::greenExhaustInactive, "Wompel Auspuff", &M::greenExhaustPrice},
       {&M::greyExhaustInactive, "Racing Auspuff", &M::greyExhaustPrice},
       {&M::goldenExhaustInactive, "Deluxe Auspuff", &M::goldenExhaustPrice}},
      {{&M::lightningSkinInactive, "Blitz Aufkleber", &M::lightningSkinPrice},
       {&M::flameSkinInactive, "Flammen Tattoo", &M::flameSkinPrice},
       {&M::racingSkinInactive, "Rennstreifen", &M::racingSkinPrice}},
  };
  showMainButtons();
  // Hides the category buttons after the chosen one. For category 1 the wheels and spoiler buttons
  // stay, exhausts and skins go; updateCurrentSubMenu reads the open menu from this.
  for (std::size_t i = static_cast<std::size_t>(category) + 1; i < parents.size(); ++i) setActive(parents[i], false);
  // This switches on the covers as well. The loop below takes them off again for parts the player
  // can afford or owns.
  for (const Ref<Button>& b : *allButtonsExeptParents[static_cast<std::size_t>(category)]) setActive(b, true);
  // The standard wheels have no cover and no price field, so their label is set here.
  if (category == 0) setPriceColor(objectOf(reifen01), -1, true);
  for (const Priced& p : kPriced[category]) {
    const Ref<Button>& cover = this->*p.cover;
    const int32_t price = this->*p.price;
    const bool bought = isAlreadyBought(p.name);
    // With 900 in hand, an unowned part for 1000 keeps its cover; at exactly 1000 the cover goes.
    const bool offered = currentMoney >= price || bought;
    setActive(cover, !offered);
    GameObject* coverObject = objectOf(cover);
    // The price label belongs to the object that the cover lies under, so the cover's parent is
    // passed.
    setPriceColor(coverObject ? coverObject->parent() : nullptr, price, bought);
  }
}

void WorkshopManager::showWeelsMenu() { showMenu(0); }
void WorkshopManager::showSpoilerMenu() { showMenu(1); }
void WorkshopManager::showExhaustMenu() { showMenu(2); }
void WorkshopManager::showSkinMenu() { showMenu(3); }

void WorkshopManager::updateCurrentSubMenu() {
  // Tested from the last category to the first, because a menu leaves the earlier category buttons
  // visible. With the spoiler menu open, skins and exhausts are hidden and the spoiler button is
  // the first hit, although the wheels button shows too.
  if (showing(skinsParent)) showSkinMenu();
  else if (showing(exhaustsParent)) showExhaustMenu();
  else if (showing(spoilerParent)) showSpoilerMenu();
  else if (showing(wheelsParent)) showWeelsMenu();
  else showMainButtons();
}

void WorkshopManager::loadMap() {
  // The settings are flushed before the scene change begins, so purchases do not wait for a later
  // save.
  engine().settings().flush();
  if (AudioManager* a = audio()) a->StopAllMusic();
  // Without an overlay the load goes on by itself.
  loadThroughOverlay(engine(), "MapScene");
}

void WorkshopManager::buttonClick() { play("click"); }

void WorkshopManager::updateWompelCarLook() {
  SettingsStore& store = engine().settings();
  // The members keep the raw stored values, even damaged ones; only the variants shown on the car
  // are corrected. Code that uses the members as an index has to check the range itself, as
  // rearrangeShadow does.
  currentSpoiler = store.getInt(keys::CurrentSpoiler);
  currentExhaust = store.getInt(keys::CurrentExhaust);
  currentSkin = store.getInt(keys::CurrentSkin);
  currentWheels = store.getInt(keys::CurrentWheels);
  if (GameObject* car = currentWompelCar.get()) {
    // A damaged index shows the bare part, as on the map (the log line is written once, at start).
    const CarEquipment shown =
        WompelCarUpdater::fittingVariants(*car, {currentSpoiler, currentExhaust, currentSkin, currentWheels});
    WompelCarUpdater::showVariants(*car, shown);
  }
}

void WorkshopManager::doPreview(const std::string& identifier) {
  GameObject* car = currentWompelCar.get();
  const auto words = workshop::readIdentifierWords(identifier);
  // Without a car, or with an identifier that names no known variant, the car stays as it is.
  if (!car || !words) return;
  auto groupOf = [&](int g) { return car->child(g); };
  // Only the group of the chosen category changes. Previews from other categories stay on the car
  // until updateWompelCarLook draws the stored parts again. Nothing is written to the store here.
  switch (words->category) {
    case Category::Wheels: {
      static constexpr const char* kShadowNames[] = {"smallWheels", "racingWheels", "monsterWheels"};
      // readIdentifierWords gives wheels only 0, 1 or 2, which fits the three names.
      rearrangeShadow(kShadowNames[words->index]);
      GameObject* front = groupOf(kFrontWheels);
      // The front group's child count is used for both axles, so the two groups need the same
      // variants in the same order.
      const int count = front ? front->childCount() : 0;
      showGroupChild(front, words->index, count);
      showGroupChild(groupOf(kBackWheels), words->index, count);
      break;
    }
    case Category::Spoiler:
      rearrangeShadow("spoiler");
      showGroupChild(groupOf(kSpoilerGroup), words->index, groupOf(kSpoilerGroup) ? groupOf(kSpoilerGroup)->childCount() : 0);
      break;
    case Category::Exhaust:
      rearrangeShadow("exhaust");
      showGroupChild(groupOf(kExhaustGroup), words->index, groupOf(kExhaustGroup) ? groupOf(kExhaustGroup)->childCount() : 0);
      break;
    case Category::Skin:
      // A skin does not change the car's outline, so the shadow is left alone.
      showGroupChild(groupOf(kSkinGroup), words->index, groupOf(kSkinGroup) ? groupOf(kSkinGroup)->childCount() : 0);
      break;
  }
}

// Fits the shadow to a previewed part, or to the stored equipment for a name that is none of the
// known ones, such as "". A wheel name changes only the height, and a spoiler or exhaust only the
// width and x position.
void WorkshopManager::rearrangeShadow(const std::string& name) {
  GameObject* s = shadow.get();
  if (!s) return;
  Transform& t = s->transform();
  Vec3 p = t.localPosition(), sc = t.localScale();
  p.z = 0;
  sc.z = 0;
  const bool wideFitted = currentSpoiler > 0 || currentExhaust > 0;
  if (name == "smallWheels") p.y = kShadowY[0];
  else if (name == "racingWheels") p.y = kShadowY[1];
  else if (name == "monsterWheels") p.y = kShadowY[2];
  else if (name == "spoiler" || name == "exhaust") {
    // With a spoiler or exhaust already fitted the shadow is wide as it is.
    if (!wideFitted) {
      // In these pairs x is the local position and y the scale along x, not a height.
      p.x = kWideShadow.x;
      sc.x = kWideShadow.y;
    }
  } else {
    // With wheels 1 and exhaust 2 fitted, "" gives x -1.75, scale 1.2 and height -8.1. With
    // neither spoiler nor exhaust it gives x 0 and scale 1.
    const Vec2 wide = wideFitted ? kWideShadow : kPlainShadow;
    p.x = wide.x;
    sc.x = wide.y;
    // A damaged wheels index would read outside the array, so the height then stays as it was.
    if (currentWheels >= 0 && currentWheels <= 2) p.y = kShadowY[static_cast<std::size_t>(currentWheels)];
  }
  t.setLocalPosition(p);
  t.setLocalScale(sc);
}

}  // namespace wompel
