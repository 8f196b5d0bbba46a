// The tutorial slides of the help panel: paging by swipes, keys and buttons,
// wrapping, and the return to the main panel after the last slide.
#include "data/HowToJump.h"
#include "menu/MenuTestSupport.h"

namespace wompel::test {
namespace {

constexpr const char* kTutorial = "Canvas/MainMenuParent/HelpMenu/Panel/Tutorial";

// Each test starts on the open help panel, because SetUp clicks the help button before the test
// body runs.
struct Tutorial : ::testing::Test {
  MenuWorld w;
  // Initialised from w, so w has to stay declared above it.
  tutorialManager& t = *w.object(kTutorial)->getComponent<tutorialManager>();
  void SetUp() override { w.click("Canvas/MainMenuParent/MainMenu/HelpButton"); }
  // The index of the one slide shown, -1 when not exactly one is.
  int shownSlide() {
    // The count tells one shown slide from several: with slides 1 and 2 both active, shown ends at
    // 2 but count is 2, so the result is -1.
    int shown = -1, count = 0;
    for (int i = 0; i < t.numberOfSlides; ++i) {
      if (t.tutorialSlides[static_cast<size_t>(i)]->activeSelf()) {
        shown = i;
        ++count;
      }
    }
    return count == 1 ? shown : -1;
  }
  const Vec2 mid{960, 540};
  void swipeLeft() { w.swipe(mid, mid - Vec2{300, 0}); }
  void swipeRight() { w.swipe(mid, mid + Vec2{300, 0}); }
};

TEST_F(Tutorial, SwipesPageForwardAndTheLastSlideReturnsToTheMainPanel) {
  ASSERT_EQ(t.numberOfSlides, 4);
  EXPECT_EQ(w.front(), "HelpMenu");
  EXPECT_EQ(shownSlide(), 0);
  // Three swipes show slides 1, 2 and 3 with the help panel still in front; the fourth, below,
  // leaves it.
  for (int expected = 1; expected < 4; ++expected) {
    swipeLeft();
    EXPECT_EQ(shownSlide(), expected);
    EXPECT_EQ(w.front(), "HelpMenu");
  }
  swipeLeft();
  // shownSlide() reads the slide objects and not currentImage, so the index and the objects are
  // checked separately.
  EXPECT_EQ(t.currentImage, 0);
  EXPECT_EQ(shownSlide(), 0);
  EXPECT_EQ(w.front(), "MainMenu");
}

TEST_F(Tutorial, TheJumpSlideTellsHowToJumpOnThisDevice) {
  std::vector<std::string> told;
  for (Text* text : w.object(kTutorial)->getComponentsInChildren<Text>(true))
    if (text->gameObject().tag() == tutorialManager::kJumpHowToTag) told.push_back(text->text);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], howToJump(kKeyboardBuild) + ", damit dein Bierkasten springt.");
  EXPECT_NE(told[0].find("Tippe auf den Sprungknopf"), std::string::npos);
  // Comparing two booleans checks both builds: the key must be named when kKeyboardBuild is true
  // and must be absent when it is false.
  EXPECT_EQ(told[0].find("Leertaste") != std::string::npos, kKeyboardBuild) << "the space key on a computer only";
}

TEST_F(Tutorial, PagingBackFromTheFirstSlideWrapsToTheLast) {
  swipeRight();
  EXPECT_EQ(shownSlide(), 3);
  EXPECT_EQ(w.front(), "HelpMenu");
  swipeRight();
  EXPECT_EQ(shownSlide(), 2);
}

TEST_F(Tutorial, KeysAndButtonsPageToo) {
  w.press(Key::Right);
  EXPECT_EQ(shownSlide(), 1);
  w.press(Key::Left);
  EXPECT_EQ(shownSlide(), 0);
  w.click("Canvas/MainMenuParent/HelpMenu/Panel/NextButton");
  EXPECT_EQ(shownSlide(), 1);
  w.click("Canvas/MainMenuParent/HelpMenu/Panel/PreviousButton");
  EXPECT_EQ(shownSlide(), 0);
}

TEST_F(Tutorial, LeavingInTheMiddleKeepsTheSlide) {
  swipeLeft();
  swipeLeft();
  w.press(Key::Escape);
  EXPECT_EQ(w.front(), "MainMenu");
  w.click("Canvas/MainMenuParent/MainMenu/HelpButton");
  // Leaving with Escape does not reset the slide, unlike paging past the last one.
  EXPECT_EQ(shownSlide(), 2);
  // The click in SetUp is the first opening, the one above the second.
  EXPECT_EQ(w.events("opened help"), 2);
}

TEST_F(Tutorial, ShortMoveIsATapAndPagesNothing) {
  // 80 units to the left, against the 300 of swipeLeft(), which does page.
  w.swipe(mid, mid - Vec2{80, 0});
  EXPECT_EQ(shownSlide(), 0);
}

}  // namespace
}  // namespace wompel::test
