// The highscore board of the real menu scene: the five-row window around the
// player's rank, paging by swipes, wheel and arrow keys, and the server.
#include "menu/MenuTestSupport.h"

namespace wompel::test {
namespace {

// A ranking of n players "P1#1" ... "Pn#n"; the player is on `rank` (above n: outside the list).
HighscoreRangeHelper ranking(int n, int rank) {
  // Rank i has 10000 - i points, so rank 2 is "P2#2" with "9998". For rank 73 of 50 the player
  // becomes "Me#9" with rank "73" and does not occur in the list, while a rank inside the list
  // gives a copy of that entry.
  HighscoreRangeHelper r;
  for (int i = 1; i <= n; ++i) r.ranks.push_back({"P" + std::to_string(i) + "#" + std::to_string(i), std::to_string(10000 - i), std::to_string(i)});
  r.me = rank <= n ? r.ranks[static_cast<size_t>(rank - 1)] : Highscore{"Me#9", "3", std::to_string(rank)};
  return r;
}

struct Board : ::testing::Test {
  MenuWorld w;
  // Bound to the board inside w, so w has to be declared first: members are initialised in the
  // order of their declaration.
  PlayerAndSettings& pas = w.board();
  // Runs before each test and again by hand for each case of the paging table. The text "old" and
  // the blue colour mark all labels, so a row that the board did not write can be told apart
  // afterwards.
  void SetUp() override {
    // Five rows with two labels each: the even index holds rank and name, the odd one the points.
    // The helpers below index up to 9 and rely on this.
    ASSERT_EQ(pas.ranks.size(), 10u);
    w.menu().showHighscoreMenu();
    for (auto& label : pas.ranks) {
      label->text = "old";
      label->color = {0, 0, 1, 1};
    }
  }
  // The first rank shown, "-" for a row that kept its old text, joined by spaces.
  std::string window() {
    std::string out;
    for (size_t k = 0; k < 5; ++k) {
      const std::string& t = pas.ranks[2 * k]->text;
      // Keeps what stands before the first dot, so "2. P2" becomes "2".
      out += (out.empty() ? "" : " ") + (t == "old" ? std::string("-") : t.substr(0, t.find('.')));
    }
    return out;
  }
  std::string highlighted() {
    std::string out;
    for (size_t k = 0; k < 5; ++k) {
      // 'H' is the highlight, 'n' the normal colour and '?' a colour that is neither, such as the
      // blue from SetUp on an untouched row.
      const Color c = pas.ranks[2 * k]->color;
      out += c == w.menu().highlightColor ? 'H' : c == w.menu().normalColor ? 'n' : '?';
    }
    return out;
  }
};

TEST_F(Board, WindowAroundTheOwnRankAndItsPaging) {
  struct Case {
    int n, rank;
    std::string open, colours;
    std::vector<std::pair<int, std::string>> steps;  // scroll step, window after it
  };
  // Normally the window opens two ranks above the player: rank 10 starts at 8. It is held inside
  // the list, so rank 1 starts at 1 and rank 50 at 46. Near the ends a step need not move by
  // exactly one: from rank 2 the first step down goes from 1 to 3. A list of three leaves two rows
  // untouched.
  const std::vector<Case> cases = {
      {50, 1, "1 2 3 4 5", "Hnnnn", {{+1, "1 2 3 4 5"}, {+1, "2 3 4 5 6"}}},
      {50, 3, "1 2 3 4 5", "nnHnn", {{+1, "2 3 4 5 6"}, {-1, "1 2 3 4 5"}}},
      {50, 10, "8 9 10 11 12", "nnHnn", {{+1, "9 10 11 12 13"}}},
      {50, 10, "8 9 10 11 12", "nnHnn", {{-1, "7 8 9 10 11"}}},
      {50, 2, "1 2 3 4 5", "nHnnn", {{+1, "3 4 5 6 7"}, {+1, "4 5 6 7 8"}}},
      {50, 73, "1 2 3 4 5", "?????", {{+1, "2 3 4 5 6"}}},
      {50, 49, "46 47 48 49 50", "nnnHn", {{+1, "46 47 48 49 50"}, {-1, "45 46 47 48 49"}, {-1, "45 46 47 48 49"}}},
      {50, 50, "46 47 48 49 50", "nnnnH", {{+1, "46 47 48 49 50"}, {-1, "46 47 48 49 50"}}},
      {3, 2, "1 2 3 - -", "nHn??", {}},
  };
  for (const Case& c : cases) {
    // All cases share one board. Without this reset, rows left by the case before would hide rows
    // that were not filled, and the expected windows also need scrolling to start anew, which
    // updateHrh alone does not do.
    SetUp();
    pas.updateHrh(ranking(c.n, c.rank));
    const std::string label = "rank " + std::to_string(c.rank) + " of " + std::to_string(c.n);
    EXPECT_EQ(window(), c.open) << label;
    EXPECT_EQ(highlighted(), c.colours) << label;
    // The steps add up: each one starts from the window that the step before left.
    for (auto [step, expected] : c.steps) {
      pas.loadOtherRanks(step);
      EXPECT_EQ(window(), expected) << label << ", step " << step;
    }
  }
}

TEST_F(Board, UnrankedPlayerPagesInTheNormalColour) {
  pas.updateHrh(ranking(50, 73));
  // Opening with rank 73 leaves the colours alone, but paging writes the normal colour to all five
  // rows, since none of them is the player's.
  pas.loadOtherRanks(+1);
  EXPECT_EQ(window(), "2 3 4 5 6");
  EXPECT_EQ(highlighted(), "nnnnn");
  EXPECT_EQ(pas.ranks[0]->text, "2. P2");
  EXPECT_EQ(pas.ranks[1]->text, "9998");
}

TEST_F(Board, ScrollBeforeAnyReplyIsDroppedAndALaterReplyRedrawsAtOffsetZero) {
  // Without a ranking there is nothing to page through. The step must not be saved up either, or
  // the first reply would open at the wrong place.
  pas.loadOtherRanks(+1);
  EXPECT_EQ(pas.highscoreOffset, 0);
  EXPECT_EQ(window(), "- - - - -");
  pas.updateHrh(ranking(50, 10));
  pas.loadOtherRanks(+1);
  pas.loadOtherRanks(+1);
  EXPECT_EQ(window(), "10 11 12 13 14");
  // The new reply draws the window around rank 10 again, from 8, but the offset of 2 survives. The
  // next step makes it 3, so the window jumps from 8 to 11.
  pas.updateHrh(ranking(50, 10));
  EXPECT_EQ(window(), "8 9 10 11 12");
  pas.loadOtherRanks(+1);  // continues from the kept offset
  EXPECT_EQ(window(), "11 12 13 14 15");
}

TEST_F(Board, RowWithoutHashStopsTheFilling) {
  HighscoreRangeHelper r = ranking(50, 1);
  // The third entry has no '#', so the filling ends there. Rows four and five keep their old text
  // although their entries are well formed.
  r.ranks[2].nickname = "kaputt";
  pas.updateHrh(r);
  EXPECT_EQ(window(), "1 2 - - -");
  HighscoreRangeHelper odd = ranking(10, 1);
  odd.me.rank = "erster";
  pas.updateHrh(odd);  // no usable rank: the top five, colours untouched
  EXPECT_EQ(window(), "1 2 3 4 5");
}

TEST_F(Board, NamesFromTheServerAreCleanedAsOnTheGhostsLabel) {
  HighscoreRangeHelper r = ranking(5, 1);
  // The two control characters must vanish and the number after '#' is cut off, which leaves
  // "Kalle".
  r.ranks[1].nickname = "Ka\x01lle\x7f#2";
  r.ranks[2].nickname = std::string(300, 'x') + "#3";
  pas.updateHrh(r);
  EXPECT_EQ(pas.ranks[2]->text, "2. Kalle");
  // 300 letters are cut to 24, followed by one ellipsis character, written here as its three UTF-8
  // bytes.
  EXPECT_EQ(pas.ranks[4]->text, "3. " + std::string(24, 'x') + "\xE2\x80\xA6");
}

TEST_F(Board, SwipesWheelAndArrowKeysPage) {
  pas.updateHrh(ranking(50, 10));
  struct Case {
    const char* how;
    std::function<void()> act;
    std::string expected;
  };
  const Vec2 mid{960, 540};
  // The cases run in order on one board without a reset, so each expected window builds on the one
  // before. The window moves from 8 to 9 and back, and the short and the sideways swipe must leave
  // it at 8. A drag of 200 pages by one row, a drag of 60 counts as a tap.
  const std::vector<Case> cases = {
      {"finger up", [&] { w.swipe(mid, mid + Vec2{0, 200}); }, "9 10 11 12 13"},
      {"finger down", [&] { w.swipe(mid, mid - Vec2{0, 200}); }, "8 9 10 11 12"},
      {"short move (a tap)", [&] { w.swipe(mid, mid + Vec2{0, 60}); }, "8 9 10 11 12"},
      {"sideways", [&] { w.swipe(mid, mid + Vec2{300, 0}); }, "8 9 10 11 12"},
      {"arrow down", [&] { w.press(Key::Down); }, "9 10 11 12 13"},
      {"arrow up", [&] { w.press(Key::Up); }, "8 9 10 11 12"},
      {"wheel towards the user", [&] { w.input->scroll(w.nextFrame(), -1); w.frames(3); }, "9 10 11 12 13"},
      {"wheel away", [&] { w.input->scroll(w.nextFrame(), +1); w.frames(3); }, "8 9 10 11 12"},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(window(), c.expected) << c.how;
  }
  EXPECT_EQ(w.front(), "HighscoreMenu");  // paging never closed the board
}

TEST(BoardOffline, SaysThereIsNoConnectionAndKeepsTheRows) {
  MenuWorld w({.online = false});
  w.menu().showHighscoreMenu();
  // An assert, because the next line reads the toast's text.
  ASSERT_TRUE(w.device->currentToast().has_value());
  EXPECT_EQ(w.device->currentToast()->text, "Du hast kein Internet.\n Gehe online um Highscores zu sehen.");
  EXPECT_EQ(w.front(), "HighscoreMenu");
  EXPECT_EQ(w.events("opened highscore"), 1);
}

TEST(BoardServer, ShowsTheOwnRowFromTheRealServer) {
  MenuWorld w({.player = Player::Fresh, .realServer = true});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  w.type("Zora");
  w.menu().showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  w.click("Canvas/MainMenuParent/MainMenu/HighscoreButton");
  PlayerAndSettings& pas = w.board();
  // The ranking arrives some frames after the click, so the rows are read only once a reply was
  // counted.
  ASSERT_TRUE(w.until([&] { return pas.hrhUpdates > 0; }));
  // The colour check in the loop only runs for a row with the player's name. This flag makes the
  // test fail when no such row exists.
  bool own = false;
  for (size_t k = 0; k < 5; ++k) {
    if (pas.ranks[2 * k]->text.find("Zora") != std::string::npos) {
      own = true;
      EXPECT_EQ(pas.ranks[2 * k]->color, w.menu().highlightColor);
    }
  }
  EXPECT_TRUE(own);
  EXPECT_TRUE(w.logged("HiLogCat: "));
}

}  // namespace
}  // namespace wompel::test

namespace wompel::test {
namespace {

TEST(BoardServer, HiddenHighscoreResetSetsThePlayersValueToOneAndRefreshesTheBoard) {
  MenuWorld w({.player = Player::Fresh, .realServer = true});
  ASSERT_TRUE(w.until([&] { return w.menu().splashToLoginToggled; }, 30));
  w.type("Yvo");
  w.menu().showMainMenuWithInputCheck();
  ASSERT_TRUE(w.until([&] { return w.front() == "MainMenu"; }));
  // Read after the login has finished, because the server calls below need the full name with its
  // hashtag.
  const std::string full = w.stored(keys::PlayerNameWithHashtag);
  PlayerAndSettings& pas = w.board();
  // Posts and ranking requests run side by side: open the board again each time it was
  // refreshed, until it shows `money` (bounded by time: a post on a loaded machine may
  // take longer than many rankings).
  auto boardShows = [&](const std::string& money) {
    // The counter cannot be -1, so the first pass opens the board at once. Later passes ask again
    // only after a reply was counted, which keeps requests from piling up while one is under way.
    int seen = -1;
    return w.until([&] {
      if (pas.highScores.me.money == money) return true;
      if (pas.hrhUpdates != seen) {
        seen = pas.hrhUpdates;
        w.menu().showHighscoreMenu();
      }
      return false;
    }, 20);
  };
  w.menu().startRoutine(w.web().PostUpdateMoney(full, 5000));
  ASSERT_TRUE(boardShows("5000"));
  // Taken before the reset, so that a quick refresh cannot be missed by the wait below.
  const int before = pas.hrhUpdates;
  w.menu().resetHighscoreOfName(full);
  ASSERT_TRUE(w.until([&] { return pas.hrhUpdates > before; }));  // the board was asked again
  // The first refresh may still carry 5000 if the ranking was answered before the post, so this
  // polls until the value 1 arrives.
  EXPECT_TRUE(boardShows("1")) << pas.highScores.me.money;
}

}  // namespace
}  // namespace wompel::test
