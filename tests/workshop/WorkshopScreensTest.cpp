// The shipped "Workshop" scene, headless: the drive-in, the camera for the
// screen's shape, the category menus with the offer rule and the price labels,
// the preview on the car and the shadow that follows its outline.
#include "WorkshopTestSupport.h"

#include "audio/AudioManager.h"
#include "platform/present/Camera.h"
#include "platform/present/Picture.h"

namespace wompel {
namespace {

using test::withMoney;
using test::workshopScene;
using test::WorkshopWorld;

// Plays the scene at a fixed frame step and reads the result from object positions, shown flags,
// label texts and colours, and in two tests from rendered pictures. The numbers here are child
// positions on the car, used both to reach a wheel directly and to ask which variant of a part is
// shown. Most tests drive the car in first, since the category bar only appears after the arrival.
// Opening a menu rebuilds it and puts the car back to its stored parts, while pressing an item
// shows a preview; several tests depend on that order. Expected positions, sizes and prices are
// written out as numbers, so a change to the scene has to be repeated here.
constexpr int kSpoiler = 1, kExhaust = 2, kSkin = 3, kFrontWheel = 4, kBackWheel = 5;

TEST(WorkshopScreens, TheCarDrivesInWithTurningWheelsAndTheCategoriesComeAtTheEnd) {
  WorkshopWorld w;
  WorkshopManager& m = w.manager();
  // The end is read from the scene's marker, so moving the marker does not break the test; only
  // the distance of 15 and the speed of 7 are fixed.
  const float endX = m.introEndPosition->transform().position().x;
  // It starts 15 units to the left of the end (one frame has moved it already).
  EXPECT_NEAR(w.car()->transform().position().x, endX - 15, 7 * w.step() * 2 + 1e-3f);
  EXPECT_FALSE(w.shown("CategoryBar"));
  // The angle is kept to show that the wheels turn while the car moves; both wheels must also stay
  // at the same angle.
  const float wheelTurn = w.car()->child(kFrontWheel)->transform().localEulerZ();
  w.frames(20);
  EXPECT_FALSE(w.shown("CategoryBar"));
  EXPECT_NE(w.car()->child(kFrontWheel)->transform().localEulerZ(), wheelTurn);
  EXPECT_NEAR(w.car()->child(kBackWheel)->transform().localEulerZ(),
              w.car()->child(kFrontWheel)->transform().localEulerZ(), 1e-3f);
  // Frames are counted to measure the travel time. The 20 already played are added below, and the
  // total must be 15 / 7, about 2.14 seconds, give or take three frames. The limit of 400 ends the
  // loop if the car never arrives.
  int framesToEnd = 0;
  while (!m.wompelcarHasReacedEndPosition && framesToEnd < 400) {
    EXPECT_FALSE(w.shown("CategoryBar"));
    w.frames(1);
    ++framesToEnd;
  }
  // 15 units at 7 units a second.
  EXPECT_NEAR((20 + framesToEnd) * w.step(), 15.0f / 7.0f, 3 * w.step());
  // An exact comparison, so the last step must land on the marker and not pass it by part of a
  // frame's travel.
  EXPECT_FLOAT_EQ(w.car()->transform().position().x, endX);
  // The flag is set on arrival, and the bar is only required one frame later.
  w.frames(1);
  EXPECT_TRUE(w.shown("CategoryBar"));
  // The angle at rest is kept so that ten more frames can show that car and wheels have both
  // stopped.
  const float stopped = w.car()->child(kFrontWheel)->transform().localEulerZ();
  w.frames(10);
  EXPECT_FLOAT_EQ(w.car()->transform().position().x, endX);
  EXPECT_FLOAT_EQ(w.car()->child(kFrontWheel)->transform().localEulerZ(), stopped);
  EXPECT_TRUE(w.shown("CategoryBar"));
  // Only the four categories show, no item, frame or buy button.
  for (const char* c : {"Räder", "Heckspoiler", "Auspuff", "Lackierung"}) {
    EXPECT_TRUE(w.shown(std::string("CategoryBar/Kategorie ") + c)) << c;
  }
  EXPECT_FALSE(w.shown(w.item("Racing Reifen")));
  EXPECT_FALSE(w.shown("SelectionFrame"));
  EXPECT_FALSE(w.shown("KaufenUndMontieren"));
  EXPECT_FALSE(w.shown("Bestätigung"));
}

TEST(WorkshopScreens, TheCameraFitsTheScreenShape) {
  struct Case {
    int width, height;
    float size;
    const char* line;
  };
  // The shapes are 1.78, 1.33 and 1.6 wide to 1 high. Only the narrowest gets the larger size 8;
  // the 1.6 screen keeps 5 but is logged, which tells it apart from the first.
  for (const Case& c : {Case{1920, 1080, 5, nullptr}, Case{1024, 768, 8, "IPAD 1.33"}, Case{1280, 800, 5, "wide!"}}) {
    WorkshopWorld w(workshopScene({}, c.width, c.height));
    EXPECT_FLOAT_EQ(Camera::main(*w.engine)->orthographicSize, c.size) << c.width;
    if (c.line) {
      EXPECT_TRUE(w.logged(c.line)) << c.width;
    } else {
      // A null line means that neither message may appear, so the ordinary wide screen passes
      // silently.
      EXPECT_FALSE(w.logged("IPAD") || w.logged("wide!"));
    }
  }
}

TEST(WorkshopScreens, TheWorkshopMusicReplacesTheMapsAndMoneyIsShown) {
  // A negative amount must be kept and shown with its sign, not raised to 0.
  WorkshopWorld w(workshopScene(withMoney(-250)));
  AudioManager* am = AudioManager::find(*w.engine);
  ASSERT_NE(am, nullptr);
  EXPECT_EQ(am->currentMusic, "LoopWerkstatt");
  EXPECT_EQ(w.manager().currentMoneyText->text, "-250");
  EXPECT_EQ(w.manager().currentMoney, -250);
}

// Each priced item with its menu, cover, name and price (as the scene sets them).
struct Priced {
  const char* menu;
  // The name of the child object that covers the item while it is not offered. It must match the
  // scene letter for letter, or the lookup gives null and the test stops there.
  const char* cover;
  const char* name;
  int32_t price;
};
const Priced kPriced[] = {
    {"Räder", "reifen02Inactive", "Racing Reifen", 1500},
    {"Räder", "reifen03Inactive", "Monster Wheels", 2500},
    {"Heckspoiler", "greenSpoilerInactve", "Wompel Heckspoiler", 800},
    {"Heckspoiler", "greySpoilerInactive", "Racing Heckspoiler", 1400},
    {"Heckspoiler", "goldenSpoilerInactive", "Deluxe Heckspoiler", 2200},
    {"Auspuff", "greenExhaustInactive", "Wompel Auspuff", 900},
    {"Auspuff", "greyExhaustInactive", "Racing Auspuff", 1500},
    {"Auspuff", "goldenExhaustInactive", "Deluxe Auspuff", 2300},
    {"Lackierung", "lightningSkinInactive", "Blitz Aufkleber", 600},
    {"Lackierung", "flameSkinInactive", "Flammen Tattoo", 1000},
    {"Lackierung", "racingSkinInactive", "Rennstreifen", 1300},
};

TEST(WorkshopScreens, OfferRuleAndPriceLabelsForEveryItemAndAmountOfMoney) {
  const Color enough{1, 1, 1, 1};
  // The amounts sit in pairs on both sides of a price, such as 599 and 600 for Blitz Aufkleber or
  // 2499 and 2500 for Monster Wheels, with debt, nothing and plenty added.
  for (int32_t money : {-500, 0, 599, 600, 1499, 1500, 2299, 2300, 2499, 2500, 1000000}) {
    // "Rennstreifen" was bought before: offered and labelled 0 whatever the money.
    WorkshopWorld w(workshopScene([money](Engine&, MemorySettingsStore& s) {
      s.setInt(keys::Money, money);
      // Rennstreifen costs 1300, so at -500, 0, 599 and 600 only its place in the list can make it
      // available.
      s.setString(keys::AlreadyBought, "Rennstreifen");
    }));
    w.driveIn();
    WorkshopManager& m = w.manager();
    for (const Priced& p : kPriced) {
      ASSERT_TRUE(w.openMenu(p.menu)) << p.menu;
      const bool bought = std::string(p.name) == "Rennstreifen";
      // Having exactly the price is enough: at 1500 Racing Reifen is offered, while Monster Wheels
      // at 2500 stays covered.
      const bool offered = bought || money >= p.price;
      GameObject* cover = w.item(p.name)->findChild(p.cover);
      ASSERT_NE(cover, nullptr) << p.cover;
      EXPECT_TRUE(w.shown(w.item(p.name))) << p.name;
      EXPECT_EQ(w.shown(cover), !offered) << p.name << " with " << money;
      Text* label = w.label(p.name);
      EXPECT_EQ(label->text, bought ? "0" : std::to_string(p.price)) << p.name;
      // Both colours are tested, so a label with some third colour fails one of the two checks
      // whichever way the rule goes.
      EXPECT_EQ(label->color == enough, offered) << p.name << " with " << money;
      EXPECT_EQ(label->color == m.notEnoughMoneyColor, !offered) << p.name << " with " << money;
    }
    ASSERT_TRUE(w.openMenu("Räder"));
    // The standard wheels show a word in place of a price and stay in the affordable colour even
    // when the money is negative.
    EXPECT_EQ(w.label("Standard Reifen")->text, "inkl");
    EXPECT_TRUE(w.label("Standard Reifen")->color == enough);
  }
}

TEST(WorkshopScreens, AMenuHidesTheCategoriesAfterItAndShowsItsOwnItems) {
  WorkshopWorld w;
  w.driveIn();
  struct Case {
    const char* menu;
    // One flag per category in the order of the bar, the same order as the array below, because
    // both are read with the same index.
    std::vector<bool> categoriesShown;
    const char* firstItem;
  };
  const char* categories[] = {"Räder", "Heckspoiler", "Auspuff", "Lackierung"};
  // One world serves all four cases, so each menu is opened from the one before. With Räder open
  // the Heckspoiler category is hidden, and openMenu still has to get there.
  for (const Case& c : {Case{"Räder", {true, false, false, false}, "Standard Reifen"},
                        Case{"Heckspoiler", {true, true, false, false}, "Wompel Heckspoiler"},
                        Case{"Auspuff", {true, true, true, false}, "Wompel Auspuff"},
                        Case{"Lackierung", {true, true, true, true}, "Blitz Aufkleber"}}) {
    ASSERT_TRUE(w.openMenu(c.menu)) << c.menu;
    for (int i = 0; i < 4; ++i) {
      // A category stays visible together with those before it. For Heckspoiler, position 1,
      // positions 0 and 1 show while 2 and 3 are hidden.
      EXPECT_EQ(w.shown(std::string("CategoryBar/Kategorie ") + categories[i]), c.categoriesShown[size_t(i)])
          << c.menu << " / " << categories[i];
    }
    EXPECT_TRUE(w.shown(w.item(c.firstItem))) << c.menu;
  }
  // The back tile returns to the bar.
  ASSERT_TRUE(w.press("CategoryBar/LackZurueck"));
  // Lackierung was the last menu opened, so its first item stands for the row that must close.
  EXPECT_FALSE(w.shown(w.item("Blitz Aufkleber")));
  for (const char* c : categories) EXPECT_TRUE(w.shown(std::string("CategoryBar/Kategorie ") + c)) << c;
}

TEST(WorkshopScreens, APreviewShowsThePartOnTheCarUntilTheNextMenu) {
  // Plenty of money keeps the items uncovered; a covered one could not be pressed for a preview.
  WorkshopWorld w(workshopScene(withMoney(100000)));
  w.driveIn();
  struct Case {
    const char* menu;
    const char* item;
    int group;
    int index;
  };
  // The two wheel cases look at different axles, which shows that a wheel preview reaches the back
  // as well as the front.
  for (const Case& c : {Case{"Räder", "Monster Wheels", kFrontWheel, 2}, Case{"Räder", "Racing Reifen", kBackWheel, 1},
                        Case{"Heckspoiler", "Deluxe Heckspoiler", kSpoiler, 3},
                        Case{"Auspuff", "Racing Auspuff", kExhaust, 2},
                        Case{"Lackierung", "Flammen Tattoo", kSkin, 2}}) {
    ASSERT_TRUE(w.openMenu(c.menu));
    ASSERT_TRUE(w.pressItem(c.item)) << c.item;
    EXPECT_EQ(w.shownVariant(c.group), c.index) << c.item;
    // Opening the same menu again is enough to end the preview. The car falls back to 0 because
    // nothing is fitted in this world.
    ASSERT_TRUE(w.openMenu(c.menu));
    EXPECT_EQ(w.shownVariant(c.group), 0) << c.item << ": the menu build drops the preview";
  }
  // Nothing of a preview is stored.
  for (const char* key : keys::EquipmentKeys) EXPECT_FALSE(w.settings.hasKey(key)) << key;
}

TEST(WorkshopScreens, TheShadowFollowsWheelsAndTheWiderOutlineOfSpoilerAndExhaust) {
  WorkshopWorld w(workshopScene(withMoney(100000)));
  w.driveIn();
  // Nothing fitted: centred, plain width, standard wheel height.
  EXPECT_FLOAT_EQ(w.shadowPosition().x, 0);
  EXPECT_FLOAT_EQ(w.shadowScale().x, 1);
  // This height belongs to the standard wheels; the larger wheels below push the shadow further
  // down, to -8.1 and -9.1.
  EXPECT_FLOAT_EQ(w.shadowPosition().y, -7.3f);
  struct Case {
    const char* menu;
    const char* item;
    float x, y, scaleX;
  };
  // Wheels change only the height, while a spoiler or an exhaust moves the shadow 1.75 to the left
  // and widens it to 1.2. The order matters: each case follows another preview, so a leftover
  // would show, for example as a height of -8.1 with the standard wheels.
  for (const Case& c : {Case{"Räder", "Monster Wheels", 0, -9.1f, 1}, Case{"Räder", "Racing Reifen", 0, -8.1f, 1},
                        Case{"Räder", "Standard Reifen", 0, -7.3f, 1},
                        Case{"Heckspoiler", "Wompel Heckspoiler", -1.75f, -7.3f, 1.2f},
                        Case{"Auspuff", "Deluxe Auspuff", -1.75f, -7.3f, 1.2f},
                        Case{"Lackierung", "Blitz Aufkleber", 0, -7.3f, 1}}) {
    ASSERT_TRUE(w.openMenu(c.menu));
    ASSERT_TRUE(w.pressItem(c.item)) << c.item;
    EXPECT_FLOAT_EQ(w.shadowPosition().x, c.x) << c.item;
    EXPECT_FLOAT_EQ(w.shadowPosition().y, c.y) << c.item;
    EXPECT_FLOAT_EQ(w.shadowScale().x, c.scaleX) << c.item;
    EXPECT_FLOAT_EQ(w.shadowPosition().z, 0) << c.item;
    EXPECT_FLOAT_EQ(w.shadowScale().z, 0) << c.item;
  }
  // With an exhaust and monster wheels fitted the resting shadow is wide and low,
  // a spoiler preview keeps it so, and a menu build puts it back after a wheel preview.
  ASSERT_TRUE(w.buyItem("Auspuff", "Wompel Auspuff"));
  // Fitted after the exhaust, the wheels may lower the shadow but must leave its offset and width
  // as they were.
  ASSERT_TRUE(w.buyItem("Räder", "Monster Wheels"));
  EXPECT_FLOAT_EQ(w.shadowPosition().x, -1.75f);
  EXPECT_FLOAT_EQ(w.shadowScale().x, 1.2f);
  EXPECT_FLOAT_EQ(w.shadowPosition().y, -9.1f);
  ASSERT_TRUE(w.openMenu("Heckspoiler"));
  ASSERT_TRUE(w.pressItem("Racing Heckspoiler"));
  // The spoiler's outline does not add to that of the fitted exhaust: the offset stays -1.75 and
  // does not become -3.5, and the width stays 1.2 and not 1.44.
  EXPECT_FLOAT_EQ(w.shadowPosition().x, -1.75f);
  EXPECT_FLOAT_EQ(w.shadowScale().x, 1.2f);
  ASSERT_TRUE(w.openMenu("Räder"));
  ASSERT_TRUE(w.pressItem("Standard Reifen"));
  // Previewing the standard wheels lifts the shadow although Monster Wheels are fitted; opening
  // the menu again returns it to the fitted height of -9.1.
  EXPECT_FLOAT_EQ(w.shadowPosition().y, -7.3f);
  ASSERT_TRUE(w.openMenu("Räder"));
  EXPECT_FLOAT_EQ(w.shadowPosition().y, -9.1f);
}

// Relative luminance of an sRGB colour (0..1 channels).
float luminance(float r, float g, float b) {
  // Channels are stored with a gamma curve and must be made linear before they are weighted, with
  // a straight piece for very dark values.
  auto lin = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
  // The weights add up to 1, so black gives 0 and white gives 1.
  return 0.2126f * lin(r) + 0.7152f * lin(g) + 0.0722f * lin(b);
}

// Contrast of a text's colour against what lies behind it in the picture: the
// median pixel of its rectangle (mostly background).
float contrastBehind(const Picture& pic, const Text& text) {
  Vec2 c[4];
  // The corners serve directly as pixel positions, with corner 0 as the lower and corner 2 as the
  // upper bound of the loops.
  text.gameObject().getComponent<RectTransform>()->worldCorners(c);
  std::vector<float> lum;
  for (int x = static_cast<int>(c[0].x); x < static_cast<int>(c[2].x); ++x)
    for (int y = static_cast<int>(c[0].y); y < static_cast<int>(c[2].y); ++y) {
      const Picture::Rgba p = pic.at(x, y);
      lum.push_back(luminance(p.r / 255.0f, p.g / 255.0f, p.b / 255.0f));
    }
  // A rectangle without pixels gives 0, which is below any possible contrast, so the caller's
  // check fails instead of passing unseen.
  if (lum.empty()) return 0;
  // Only the middle value is needed, so the list is not fully sorted. The median ignores the
  // letters' own pixels as long as they cover less than half of the rectangle.
  std::nth_element(lum.begin(), lum.begin() + static_cast<long>(lum.size() / 2), lum.end());
  // The text side uses the colour set on the label, not pixels from the picture, so blended letter
  // edges do not blur the result.
  const float back = lum[lum.size() / 2], fore = luminance(text.color.r, text.color.g, text.color.b);
  // Taking the larger value first makes the ratio the same for light text on dark and dark on
  // light. White on black gives 1.05 / 0.05 = 21, equal colours give 1.
  return (std::max(back, fore) + 0.05f) / (std::min(back, fore) + 0.05f);
}

TEST(WorkshopScreens, LockedTilesShowTheirNamesAndEveryPriceReads) {
  // At 900 both wheels and two of the three paint jobs are locked, while Blitz Aufkleber at 600 is
  // not, so both states of a tile are measured.
  test::RaceOptions o = workshopScene(withMoney(900), 1280, 720);
  o.offscreen = true;
  WorkshopWorld w(o);
  w.driveIn();
  struct Row {
    const char* menu;
    std::vector<const char*> items;
  };
  for (const Row& row : {Row{"Räder", {"Racing Reifen", "Monster Wheels"}},
                         Row{"Lackierung", {"Blitz Aufkleber", "Flammen Tattoo", "Rennstreifen"}}}) {
    ASSERT_TRUE(w.openMenu(row.menu));
    const std::string png = w.shoot(std::string("workshop-locked-") + row.menu);
    std::string error;
    std::optional<Picture> pic = Picture::load(png, error);
    ASSERT_TRUE(pic) << error;
    // The layout is brought up to date before the text rectangles are read, so that they fit what
    // the picture shows.
    w.engine->system<UiSystem>()->layoutAll();
    for (const char* item : row.items) {
      // A readable text: at least 4.5 : 1 against its background, padlock or not.
      for (const char* part : {"Name", "Preis"}) {
        const Text& t = *w.item(item)->findChild(part)->getComponent<Text>();
        EXPECT_GE(contrastBehind(*pic, t), 4.5f) << item << " " << part << " " << t.text;
      }
    }
  }
}

TEST(WorkshopScreens, TheGarageWithAMenuOpenIsDrawn) {
  // 1280x720 keeps the software renderer's work small.
  test::RaceOptions o = workshopScene(withMoney(2400), 1280, 720);
  o.offscreen = true;
  WorkshopWorld w(o);
  w.driveIn();
  ASSERT_TRUE(w.openMenu("Heckspoiler"));
  ASSERT_TRUE(w.pressItem("Wompel Heckspoiler"));
  // The qualified name picks the press that takes a key; the press of WorkshopWorld itself takes
  // controls by name or object.
  for (int i = 0; i < 4; ++i) w.RaceWorld::press(Key::Tab);  // the keyboard frame on a tile, for the picture
  ASSERT_FALSE(w.shoot("workshop-focus").empty());
  ASSERT_TRUE(w.pressItem("Wompel Heckspoiler"));  // a press hides it again
  const std::string png = w.shoot("workshop-spoiler-menu");
  ASSERT_FALSE(png.empty());
  std::string error;
  std::optional<Picture> pic = Picture::load(png, error);
  ASSERT_TRUE(pic) << error;
  // The fixed pixel positions below hold only for this picture size, so the width is checked
  // first.
  EXPECT_EQ(pic->width, 1280);
  // The lift's yellow post left of the car, and the green buy button bottom right.
  Picture::Rgba post = pic->at(347, 360);
  // Yellow is strong red and green with little blue; the loose limits leave room for shading.
  EXPECT_GT(post.r, 200);
  EXPECT_GT(post.g, 150);
  EXPECT_LT(post.b, 120);
  // Height is counted from the bottom edge, so 67 lies near the foot of the 720-high picture.
  Picture::Rgba buy = pic->at(1067, 67);
  // Only the order of the channels is compared, so the button may change its shade as long as
  // green leads.
  EXPECT_GT(buy.g, buy.r);
  EXPECT_GT(buy.g, buy.b);

  // The question over a dimmed garage, then the car with its new spoiler.
  ASSERT_TRUE(w.press("KaufenUndMontieren"));
  ASSERT_FALSE(w.shoot("workshop-confirmation").empty());
  ASSERT_TRUE(w.press("Bestätigung/Tafel/Ja"));
  // The starting 2400 covers both sales: 2400 - 800 for the spoiler leaves 1600, and 1500 for
  // these wheels leaves 100.
  ASSERT_TRUE(w.buyItem("Räder", "Racing Reifen"));
  const std::string fitted = w.shoot("workshop-fitted");
  ASSERT_FALSE(fitted.empty());
  pic = Picture::load(fitted, error);
  ASSERT_TRUE(pic) << error;
  // The green wing stands above the crate's back.
  bool green = false;
  // Every third pixel of a 134 by 134 field is sampled until one matches, so the wing may shift a
  // little without failing the test.
  for (int x = 373; x < 507 && !green; x += 3) {
    for (int y = 333; y < 467 && !green; y += 3) {
      Picture::Rgba p = pic->at(x, y);
      green = p.g > 150 && p.r < 140 && p.b < 110;
    }
  }
  EXPECT_TRUE(green);
}

}  // namespace
}  // namespace wompel
