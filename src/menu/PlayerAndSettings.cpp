/*
 * Keeps the last ranking reply and the scroll offset, and has MainMenuManager draw the rows.
 * updateHrh stores a reply and redraws around the player's own rank; loadOtherRanks then moves the
 * offset and redraws only if the new window fits in the list. At start the stored reply is emptied
 * and the labels are collected unless the scene has set them.
 */
#include "menu/PlayerAndSettings.h"

#include <charconv>

#include "menu/MainMenuManager.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/present/Ui.h"
#include "platform/present/UiSystem.h"

namespace wompel {

void PlayerAndSettings::fields(FieldList<PlayerAndSettings>& f) {
  f.add("highscoreOffset", &PlayerAndSettings::highscoreOffset)
      .add("HighScoreMenu", &PlayerAndSettings::HighScoreMenu)
      .add("Mmm", &PlayerAndSettings::Mmm)
      .add("ranks", &PlayerAndSettings::ranks);
}

void PlayerAndSettings::registerMethods(UiMethods& methods) {
  methods.add("loadOtherRanks", &PlayerAndSettings::loadOtherRanks)
      .add("resetHighScoreOffset", &PlayerAndSettings::resetHighScoreOffset)
      .add("updateNickname", &PlayerAndSettings::updateNickname);
}

void PlayerAndSettings::awake() {
  if (auto* ui = engine().system<UiSystem>()) registerMethods(ui->methods());
}

void PlayerAndSettings::start() {
  highScores = {};
  if (ranks.empty()) collectLabels();
}

// Every text label below the panel's second child, inactive ones included, in scene order.
void PlayerAndSettings::collectLabels() {
  if (!HighScoreMenu) return;  // a ranking holder without a board
  if (HighScoreMenu->childCount() < 2) {
    engine().log().warn("PlayerAndSettings: the highscore panel has no rows to fill");
    return;
  }
  for (Text* t : HighScoreMenu->child(1)->getComponentsInChildren<Text>(true)) ranks.emplace_back(t);
}

MainMenuManager* PlayerAndSettings::menu() {
  // Looked up by tag on first use and kept in Mmm; null while no such object exists, which callers
  // check.
  if (!Mmm) {
    if (GameObject* o = engine().findWithTag(MainMenuManager::kTag)) Mmm = Ref<MainMenuManager>(o->getComponent<MainMenuManager>());
  }
  return Mmm.get();
}

std::optional<int> PlayerAndSettings::playerRank(const HighscoreRangeHelper& reply) {
  const std::string& text = reply.me.rank;
  int rank = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rank);
  // The whole text must be a number: "12" passes, "12a" does not.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return rank > 50 ? -1 : rank;
}

void PlayerAndSettings::updateHrh(const HighscoreRangeHelper& newHrh) {
  highScores = newHrh;
  // Counted even when no menu is there to draw; NetDemo reads it to see that a reply arrived.
  ++hrhUpdates;
  if (MainMenuManager* m = menu()) m->updateHighscoreUI(ranks, highScores, 0);
}

void PlayerAndSettings::loadOtherRanks(int offset) {
  const std::optional<int> rank = playerRank(highScores);
  if (!rank) return;  // no reply yet
  const int a = *rank;
  const int n = static_cast<int>(highScores.ranks.size());
  // Near the top a window around the own rank would start above row 1, so scrolling starts further
  // down: for rank 1 the offset becomes 1, and a step of +1 gives centre 3, rows 1 to 5.
  if ((a == 1 || a == 2) && highscoreOffset <= 1) {
    highscoreOffset = a;
  } else if (a == -1 && highscoreOffset <= 1) {
    highscoreOffset = 4;
  }
  if ((a == n || a == n - 1) && highscoreOffset >= -2) highscoreOffset = -1;
  highscoreOffset += offset;
  if (highscoreOffset + a >= 50) highscoreOffset -= 2;
  const int centre = highscoreOffset + a;
  // Two rows must fit on either side of the centre: with 50 rows, centres 3 to 48 pass.
  if (centre >= 3 && centre < n - 1) {
    if (MainMenuManager* m = menu()) m->updateHighscoreUI(ranks, highScores, highscoreOffset);
  } else {
    highscoreOffset -= offset;
  }
}

void PlayerAndSettings::updateNickname(const std::string& /*name*/) { engine().settings().flush(); }

}  // namespace wompel
