// Buying, fitting again for 0, cancelling and removing in the shipped
// "Workshop" scene, pressed as a player would, with what each leaves stored.
#include "WorkshopTestSupport.h"

#include <map>
#include <random>

#include "loading/LoadingScreen.h"
#include "workshop/WorkshopCatalogue.h"

namespace wompel {
namespace {

using test::withMoney;
using test::workshopScene;
using test::WorkshopWorld;

// Presses its way through the shop and compares three things after each step: what the settings
// store holds, what the manager holds as pending, and what the screen and car show. A sale runs in
// a fixed order: open a menu, press an item (which sets the pending name, price, key and index on
// the manager), press buy, then answer the question. The store is expected to change at the yes,
// not earlier. Each world starts from settings written by its setup, and the car has to be driven
// in before anything is pressed. One test calls the manager directly to reach states the buttons
// do not offer, and the last one presses at random and recomputes the money from the list of
// bought names.
struct Purchase {
  const char* menu;
  const char* item;
  const char* key;
  int32_t index;
  int32_t price;
  const char* selectSound;
};
// The index is both the number stored under the key and the variant the car shows, so a row must
// keep item, key and index in step. Each price must stay within the 3000 the test starts with.
const Purchase kOnePerCategory[] = {
    {"Räder", "Racing Reifen", keys::CurrentWheels, 1, 1500, "workshopMontage"},
    {"Heckspoiler", "Racing Heckspoiler", keys::CurrentSpoiler, 2, 1400, "workshopMontage"},
    {"Auspuff", "Deluxe Auspuff", keys::CurrentExhaust, 3, 2300, "workshopMontage"},
    {"Lackierung", "Blitz Aufkleber", keys::CurrentSkin, 1, 600, "workshopFarbe"},
};

TEST(WorkshopPurchase, BuyingAsksTakesThePriceRecordsTheNameAndFits) {
  // Each row gets a world of its own, so the money starts at 3000 again and the list starts empty.
  // That is why the list can be compared with the bare item name afterwards.
  for (const Purchase& p : kOnePerCategory) {
    WorkshopWorld w(workshopScene(withMoney(3000)));
    w.driveIn();
    WorkshopManager& m = w.manager();
    ASSERT_TRUE(w.openMenu(p.menu));
    ASSERT_TRUE(w.pressItem(p.item)) << p.item;
    EXPECT_GE(w.sounding(p.selectSound), 1) << p.item;
    // The press alone fills the four pending fields. The later yes works from them, so a wrong key
    // or index here would end up in the store.
    EXPECT_EQ(m.currentSelectedItem, p.item);
    EXPECT_EQ(m.priceOfCurrentSelected, p.price);
    EXPECT_EQ(m.prePrefsIdentifierKey, p.key);
    EXPECT_EQ(m.prePrefsIdentifierValue, p.index);
    EXPECT_TRUE(w.shown("SelectionFrame"));
    EXPECT_FALSE(w.shown("RemoveFrame"));
    EXPECT_TRUE(w.shown("KaufenUndMontieren"));
    // The frame sits on the pressed item.
    EXPECT_EQ(w.ui("SelectionFrame")->transform().position().xy(), w.item(p.item)->transform().position().xy());

    ASSERT_TRUE(w.press("KaufenUndMontieren"));
    EXPECT_TRUE(w.shown("Bestätigung"));
    // The item is wrapped in std::string because a literal and a char pointer cannot be added. The
    // line break is part of the text: the exhaust row reads "Möchtest du Deluxe Auspuff für \n2300
    // Kronkorken jetzt kaufen?".
    EXPECT_EQ(m.confirmationText->text,
              "Möchtest du " + std::string(p.item) + " für \n" + std::to_string(p.price) + " Kronkorken jetzt kaufen?");
    // hasKey is asked instead of getInt because 0 is itself a valid index, the bare part, and
    // would not show whether something had been written.
    EXPECT_FALSE(w.settings.hasKey(p.key)) << "nothing is stored before the yes";

    ASSERT_TRUE(w.press("Bestätigung/Tafel/Ja"));
    EXPECT_GE(w.sounding("workshopBezahlen"), 1);
    EXPECT_FALSE(w.shown("Bestätigung"));
    EXPECT_EQ(w.settings.getInt(p.key), p.index) << p.item;
    // For Deluxe Auspuff this is 3000 - 2300 = 700, and the label must show the same 700 without
    // the menu being opened again.
    EXPECT_EQ(w.settings.getInt(keys::Money), 3000 - p.price);
    EXPECT_EQ(w.settings.getString(keys::AlreadyBought), p.item);
    EXPECT_EQ(m.currentMoneyText->text, std::to_string(3000 - p.price));
    // Exactly one event for each completed sale; the cancelling test expects none for a question
    // answered with no.
    EXPECT_EQ(w.events("clicked buy and assemble in workshop"), 1);
    // The open menu was rebuilt: no selection, the new money decides the covers.
    EXPECT_TRUE(w.shown(w.item(p.item)));
    EXPECT_FALSE(w.shown("SelectionFrame"));
    EXPECT_FALSE(w.shown("RemoveFrame"));
    EXPECT_FALSE(w.shown("KaufenUndMontieren"));
    // The car shows it fitted.
    const int group = p.key == std::string(keys::CurrentWheels) ? 4 : p.key == std::string(keys::CurrentSpoiler) ? 1
                      : p.key == std::string(keys::CurrentExhaust)  ? 2
                                                                    : 3;
    // The group is the position of the part among the car's children, with the skin as the
    // fallback of the chain above. The key is compared as std::string there so that the characters
    // count and not the pointers.
    EXPECT_EQ(w.shownVariant(group), p.index) << p.item;
  }
}

// The boundary of the offer rule: 1400 against a price of 1400 must still sell.
TEST(WorkshopPurchase, ExactlyThePriceLeavesZeroAndCoversEverythingDearer) {
  WorkshopWorld w(workshopScene(withMoney(1400)));
  w.driveIn();
  ASSERT_TRUE(w.buyItem("Heckspoiler", "Racing Heckspoiler"));
  EXPECT_EQ(w.settings.getInt(keys::Money), 0);
  EXPECT_TRUE(w.shown(w.item("Wompel Heckspoiler")->findChild("greenSpoilerInactve")));
  // With 0 left, this one stays uncovered only because its name is now in the bought list; the
  // other two, at 800 and 2200, are beyond the money and were never bought.
  EXPECT_FALSE(w.shown(w.item("Racing Heckspoiler")->findChild("greySpoilerInactive")));
  EXPECT_TRUE(w.shown(w.item("Deluxe Heckspoiler")->findChild("goldenSpoilerInactive")));
  // A covered item cannot be pressed through its cover.
  ASSERT_TRUE(w.press(w.item("Wompel Heckspoiler")->findChild("greenSpoilerInactve")));
  // The press above does land, but on the cover, so no item becomes selected and the fitted
  // spoiler stays at index 2.
  EXPECT_FALSE(w.shown("SelectionFrame"));
  EXPECT_EQ(w.settings.getInt(keys::CurrentSpoiler), 2);
}

TEST(WorkshopPurchase, CancellingChangesNothingAndKeepsTheSelection) {
  WorkshopWorld w(workshopScene(withMoney(2000)));
  w.driveIn();
  ASSERT_TRUE(w.openMenu("Auspuff"));
  ASSERT_TRUE(w.pressItem("Wompel Auspuff"));
  ASSERT_TRUE(w.press("KaufenUndMontieren"));
  // The snapshot is taken with the question already open, so the comparison below isolates what
  // the no does. Comparing the whole store also catches a change to a key this test does not name.
  const std::string before = w.settings.toJson();
  ASSERT_TRUE(w.press("Bestätigung/Tafel/Nein"));
  EXPECT_TRUE(w.logged("dialogClosed"));
  EXPECT_FALSE(w.shown("Bestätigung"));
  // The selection has to survive the no, so that the player can press buy again without picking
  // the item anew.
  EXPECT_TRUE(w.shown("SelectionFrame"));
  EXPECT_EQ(w.settings.toJson(), before);
  EXPECT_EQ(w.events("clicked buy and assemble in workshop"), 0);
}

TEST(WorkshopPurchase, AFittedItemGetsTheRemoveFrameAndCannotBeBought) {
  WorkshopWorld w(workshopScene([](Engine&, MemorySettingsStore& s) {
    s.setInt(keys::Money, 5000);
    // Index 1 and the name in the list must describe the same spoiler, otherwise the setup would
    // be a fitted part that was never bought.
    s.setInt(keys::CurrentSpoiler, 1);
    s.setString(keys::AlreadyBought, "Wompel Heckspoiler");
  }));
  w.driveIn();
  ASSERT_TRUE(w.openMenu("Heckspoiler"));
  ASSERT_TRUE(w.pressItem("Wompel Heckspoiler"));
  EXPECT_TRUE(w.shown("RemoveFrame"));
  EXPECT_FALSE(w.shown("SelectionFrame"));
  EXPECT_FALSE(w.shown("KaufenUndMontieren"));
  // Hiding the button is not enough: the method itself must refuse while the selected item is the
  // fitted one.
  w.manager().showConfirmationDialog();  // as the buy button would, were it there
  EXPECT_FALSE(w.shown("Bestätigung"));
  // The standard wheels are fitted on a new car.
  ASSERT_TRUE(w.openMenu("Räder"));
  // The setup stores no wheel index, and the standard wheels are index 0, so they count as fitted
  // and are offered for removal, not for sale.
  ASSERT_TRUE(w.pressItem("Standard Reifen"));
  EXPECT_TRUE(w.shown("RemoveFrame"));
}

TEST(WorkshopPurchase, RemovalPerCategoryKeepsMoneyAndListAndOffersTheItemForZero) {
  struct Case {
    const char* menu;
    const char* item;
    const char* key;
    int32_t index;
    const char* sound;
  };
  for (const Case& c : {Case{"Räder", "Monster Wheels", keys::CurrentWheels, 2, "workshopDemontage"},
                        Case{"Heckspoiler", "Deluxe Heckspoiler", keys::CurrentSpoiler, 3, "workshopDemontage"},
                        Case{"Auspuff", "Wompel Auspuff", keys::CurrentExhaust, 1, "workshopDemontage"},
                        Case{"Lackierung", "Rennstreifen", keys::CurrentSkin, 3, "workshopEntfärben"}}) {
    // The lambda may hold c by reference because the braced list lives until the loop ends, longer
    // than the world built inside it.
    WorkshopWorld w(workshopScene([&c](Engine&, MemorySettingsStore& s) {
      // 10 is below each of the four prices, so an item can only be offered here because its name
      // is in the list.
      s.setInt(keys::Money, 10);
      s.setInt(c.key, c.index);
      // The list is names joined with no separator, for example "Racing ReifenDeluxe Heckspoiler".
      // The leading name is a second entry that removal and refitting must leave alone.
      s.setString(keys::AlreadyBought, std::string("Racing Reifen") + c.item);
    }));
    w.driveIn();
    ASSERT_TRUE(w.openMenu(c.menu));
    // Bought before: offered although the money is short.
    EXPECT_FALSE(w.shown(w.item(c.item)->child(3))) << c.item;
    ASSERT_TRUE(w.pressItem(c.item));
    ASSERT_TRUE(w.shown("RemoveFrame")) << c.item;
    ASSERT_TRUE(w.press("RemoveFrame/Ausbauen"));
    EXPECT_GE(w.sounding(c.sound), 1) << c.item;
    // Removal stores 0, the bare part, and does not delete the entry from the bought list. Nothing
    // is refunded either, so the money remains 10.
    EXPECT_EQ(w.settings.getInt(c.key), 0) << c.item;
    EXPECT_EQ(w.settings.getInt(keys::Money), 10);
    EXPECT_EQ(w.settings.getString(keys::AlreadyBought), std::string("Racing Reifen") + c.item);
    EXPECT_FALSE(w.shown("RemoveFrame"));
    EXPECT_TRUE(w.shown(w.item(c.item))) << "the menu stays open";

    // Fitted again: for 0, the money stays, the list keeps one copy.
    ASSERT_TRUE(w.pressItem(c.item));
    // The same item that brought up the remove frame a moment ago now gets the selection frame,
    // since its index no longer equals the stored 0.
    ASSERT_TRUE(w.shown("SelectionFrame"));
    ASSERT_TRUE(w.press("KaufenUndMontieren"));
    // The line break directly before the 0 is part of the search, so a price that merely ends in
    // 0, such as 2500, cannot match.
    EXPECT_NE(w.manager().confirmationText->text.find("für \n0 Kronkorken"), std::string::npos);
    ASSERT_TRUE(w.press("Bestätigung/Tafel/Ja"));
    EXPECT_EQ(w.settings.getInt(c.key), c.index) << c.item;
    EXPECT_EQ(w.settings.getInt(keys::Money), 10);
    // A second copy would show up here as the item's name standing twice at the end.
    EXPECT_EQ(w.settings.getString(keys::AlreadyBought), std::string("Racing Reifen") + c.item);
  }
}

TEST(WorkshopPurchase, TheStandardWheelsAreFittedForNothingAndJoinTheList) {
  WorkshopWorld w(workshopScene([](Engine&, MemorySettingsStore& s) {
    s.setInt(keys::Money, 0);
    // Other wheels must be fitted first: with index 0 stored, pressing Standard Reifen would bring
    // up the remove frame and there would be nothing to buy.
    s.setInt(keys::CurrentWheels, 1);
    s.setString(keys::AlreadyBought, "Racing Reifen");
  }));
  w.driveIn();
  ASSERT_TRUE(w.buyItem("Räder", "Standard Reifen"));
  EXPECT_EQ(w.settings.getInt(keys::CurrentWheels), 0);
  EXPECT_EQ(w.settings.getInt(keys::Money), 0);
  // The new name is appended at the end even though its price is 0, and a money of 0 is enough for
  // it.
  EXPECT_EQ(w.settings.getString(keys::AlreadyBought), "Racing ReifenStandard Reifen");
  // Taken off while fitted, they stay at 0.
  ASSERT_TRUE(w.pressItem("Standard Reifen"));
  ASSERT_TRUE(w.press("RemoveFrame/Ausbauen"));
  // Removing writes 0, which is also the index of these wheels, so the stored value looks the same
  // before and after.
  EXPECT_EQ(w.settings.getInt(keys::CurrentWheels), 0);
}

TEST(WorkshopPurchase, NothingIsSoldForLessThanItsPrice) {
  WorkshopWorld w(workshopScene(withMoney(700)));
  w.driveIn();
  WorkshopManager& m = w.manager();
  // Through code, past the offer rule: the money does not cover it.
  ASSERT_TRUE(w.openMenu("Räder"));
  // These two lines stand in for pressing the item, which its cover would prevent at 700. The
  // lookup returns 2500 and, as a side effect, sets the pending key and index that the sale would
  // store.
  m.currentSelectedItem = "Monster Wheels";
  m.priceOfCurrentSelected = m.getPriceOfSelectedItemAndStorePrePrefsIdentifier("monsterWheel");
  // The sale has to check the money by itself, since neither the cover nor the question stands
  // before it in this call.
  m.buyButtonClicked();
  EXPECT_EQ(w.settings.getInt(keys::Money), 700);
  EXPECT_FALSE(w.settings.hasKey(keys::CurrentWheels));
  EXPECT_EQ(w.settings.getString(keys::AlreadyBought), "");
  EXPECT_TRUE(w.logged("Kauf abgelehnt"));
  // An identifier outside the catalogue keeps the last pending item and prices -1: no sale.
  EXPECT_EQ(m.getPriceOfSelectedItemAndStorePrePrefsIdentifier("GoldenWheel"), -1);
  // The failed lookup leaves the Monster Wheels key and index 2 pending. The returned -1 is
  // therefore the only sign of failure, and a caller has to look at it.
  EXPECT_EQ(m.prePrefsIdentifierKey, keys::CurrentWheels);
  EXPECT_EQ(m.prePrefsIdentifierValue, 2);
  // Comparing money with price is not enough for this value: 700 >= -1 holds, and subtracting it
  // would raise the money to 701. The sale must refuse negative prices separately.
  m.priceOfCurrentSelected = -1;
  m.buyButtonClicked();
  EXPECT_EQ(w.settings.getInt(keys::Money), 700);
  EXPECT_FALSE(w.settings.hasKey(keys::CurrentWheels));
  // A price of 0 is valid and must stay distinct from the -1 of an unknown identifier; after a
  // failed lookup the next valid one replaces the pending index again.
  EXPECT_EQ(m.getPriceOfSelectedItemAndStorePrePrefsIdentifier("smallWheel"), 0);
  EXPECT_EQ(m.prePrefsIdentifierValue, 0);
}

TEST(WorkshopPurchase, DamagedStoredValuesOpenWithALogLineAndTheBarePart) {
  const std::string garbage(100 * 1024, '#');
  WorkshopWorld w(workshopScene([&garbage](Engine&, MemorySettingsStore& s) {
    // The largest 32-bit amount: adding anything to it would overflow, so the later checks also
    // show that the money is only ever lowered or left alone.
    s.setInt(keys::Money, INT32_MAX);
    // One index lies above the wheels on sale, which end at 2, and the other lies below 0, so both
    // ends of the range are tried.
    s.setInt(keys::CurrentWheels, 7);
    s.setInt(keys::CurrentSpoiler, -3);
    // Three kinds of damage in one list: a long run of foreign characters, one name twice and a
    // name that is not sold.
    s.setString(keys::AlreadyBought, garbage + "Racing ReifenRacing ReifenUnbekanntes Teil");
  }));
  // The lines are expected before the car drives in, so the stored values have to be examined
  // while the scene starts and not when a menu opens.
  EXPECT_TRUE(w.logged("\"ValdoreckWompelCarCurrentWheels\" ist keine Variante"));
  EXPECT_TRUE(w.logged("\"ValdoreckWompelCarCurrentSpoiler\" ist keine Variante"));
  EXPECT_TRUE(w.logged("Liste der gekauften Teile ist beschädigt"));
  EXPECT_TRUE(w.logged("doppelt: Racing Reifen"));
  w.driveIn();
  EXPECT_EQ(w.manager().currentMoneyText->text, "2147483647");
  EXPECT_EQ(w.shownVariant(1), 0) << "no spoiler";
  EXPECT_EQ(w.shownVariant(4), 0) << "the standard wheels";
  ASSERT_TRUE(w.openMenu("Räder"));
  // No wheel button counts as fitted for the damaged index; buying one mends it.
  ASSERT_TRUE(w.pressItem("Standard Reifen"));
  // The car shows variant 0, but the stored value is still 7, which equals no item's index. The
  // standard wheels can therefore be bought, and the yes replaces the 7 with 0.
  EXPECT_TRUE(w.shown("SelectionFrame"));
  ASSERT_TRUE(w.buy());
  EXPECT_EQ(w.settings.getInt(keys::CurrentWheels), 0);
  EXPECT_EQ(w.settings.getInt(keys::Money), INT32_MAX);
  ASSERT_TRUE(w.buyItem("Räder", "Monster Wheels"));
  // Now a real price is taken: 2147483647 - 2500 = 2147481147.
  EXPECT_EQ(w.settings.getInt(keys::Money), INT32_MAX - 2500);
  EXPECT_EQ(w.shownVariant(4), 2);
}

TEST(WorkshopPurchase, TheBackButtonLoadsTheMapBehindTheLoadingOverlay) {
  WorkshopWorld w(workshopScene(withMoney(900)));
  w.driveIn();
  ASSERT_TRUE(w.buyItem("Auspuff", "Wompel Auspuff"));
  ASSERT_TRUE(w.press("Zurück"));
  // The overlay is fetched while the workshop is still active and read again after the map has
  // loaded, so it has to outlive the scene change.
  LoadingScreen* overlay = LoadingScreen::instance(*w.engine);
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(overlay->isLoading);
  EXPECT_EQ(AudioManager::find(*w.engine)->currentMusic, "") << "the workshop music stops";
  int frames = 0;
  // The limit of 300 frames keeps a load that never ends from hanging the run; the scene check
  // after the loop then fails.
  while (w.engine->scenes().activeScene().name() != "MapScene" && frames < 300) {
    w.frames(1);
    ++frames;
  }
  EXPECT_EQ(w.engine->scenes().activeScene().name(), "MapScene");
  // Frames times step is the simulated waiting time. It must reach the overlay's minimum, with a
  // tenth of a second allowed for rounding to whole frames.
  EXPECT_GE(frames * w.step(), overlay->MIN_TIME_TO_SHOW - 0.1f);
  EXPECT_EQ(w.settings.getInt(keys::CurrentExhaust), 1);
}

}  // namespace
}  // namespace wompel

namespace wompel {
namespace {

// Presses shown buttons (but the back one) in random order: whatever the
// order, the money is the start money less the bought items' prices, never
// below 0, and every fitted part was paid for.
TEST(WorkshopPurchase, RandomPressesNeverBreakTheBooks) {
  // The prices are written out here and not read from the catalogue, so a changed catalogue price
  // makes the sums disagree.
  const std::map<std::string, int32_t> prices{
      {"Racing Reifen", 1500},     {"Monster Wheels", 2500}, {"Wompel Heckspoiler", 800}, {"Racing Heckspoiler", 1400},
      {"Deluxe Heckspoiler", 2200}, {"Wompel Auspuff", 900},  {"Racing Auspuff", 1500},    {"Deluxe Auspuff", 2300},
      {"Blitz Aufkleber", 600},    {"Flammen Tattoo", 1000}, {"Rennstreifen", 1300},      {"Standard Reifen", 0}};
  // The priced items add up to 16000, so 9000 can never buy them all and the run also meets items
  // it cannot afford.
  constexpr int32_t kStart = 9000;
  WorkshopWorld w(workshopScene(withMoney(kStart)));
  w.driveIn();
  // The seed is fixed so that a failing run can be repeated with the same numbers from the
  // generator.
  std::mt19937 rng(4242);
  int removals = 0;
  for (int i = 0; i < 1500; ++i) {
    std::vector<Button*> shown;
    // The buttons are collected again for each press because the last one may have opened a menu,
    // a frame or the question.
    for (Button* b : w.canvas()->getComponentsInChildren<Button>()) {
      if (b->gameObject().name() != "Zurück") shown.push_back(b);
    }
    // On an empty list, size() - 1 would wrap round to a huge index in the line below.
    ASSERT_FALSE(shown.empty());
    GameObject& target = shown[std::uniform_int_distribution<size_t>(0, shown.size() - 1)(rng)]->gameObject();
    const bool removing = target.name() == "Ausbauen";
    ASSERT_TRUE(w.press(&target));
    removals += removing;
    ASSERT_EQ(w.engine->scenes().activeScene().name(), "Workshop");
    const std::string list = w.settings.getString(keys::AlreadyBought);
    int32_t paid = 0;
    // What was spent is worked out from the list alone. With "Racing ReifenWompel Auspuff" it is
    // 1500 + 900 = 2400, so 6600 must be left; removing and refitting do not alter that sum.
    for (const auto& [name, price] : prices) paid += workshop::boughtListContains(list, name) ? price : 0;
    const int32_t money = w.settings.hasKey(keys::Money) ? w.settings.getInt(keys::Money) : kStart;
    ASSERT_EQ(money, kStart - paid) << "after pressing " << target.path() << ": " << list;
    ASSERT_GE(money, 0);
    ASSERT_EQ(w.manager().currentMoneyText->text, std::to_string(money));
    for (const workshop::Item& item : workshop::catalogue()) {
      // An entry without a name has nothing that could be looked up in the bought list.
      if (item.name.empty()) continue;
      if (w.settings.getInt(workshop::storedKey(item.category)) == item.index) {
        ASSERT_TRUE(workshop::boughtListContains(list, item.name)) << item.name << " fitted, not paid";
      }
    }
  }
  // The presses got somewhere: several purchases and removals.
  EXPECT_GE(w.settings.getString(keys::AlreadyBought).size(), 40u);
  // Without a single removal the loop would pass while never having tried refitting a part for 0.
  EXPECT_GT(removals, 0);
}

}  // namespace
}  // namespace wompel
