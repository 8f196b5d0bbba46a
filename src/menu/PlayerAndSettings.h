#pragma once
// The highscore board of the menu: the last ranking reply (the score server
// client hands it over through updateHrh) and the scroll position of the
// five-row window around the player's own rank. MainMenuManager fills the rows.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol/Records.h"
#include "platform/Behaviour.h"
#include "platform/Fields.h"
#include "platform/Ref.h"

namespace wompel {

class MainMenuManager;
class Text;
class UiMethods;

class PlayerAndSettings : public Behaviour {
  WOMPEL_COMPONENT(PlayerAndSettings)
public:
  int32_t highscoreOffset = 0;   // window centre relative to the own rank
  HighscoreRangeHelper highScores;  // the last ranking reply
  int hrhUpdates = 0;               // replies received in this scene
  Ref<GameObject> HighScoreMenu;    // the board panel (scene)
  Ref<MainMenuManager> Mmm;         // empty: the one tagged "MainMenuManager"
  std::vector<Ref<Text>> ranks;     // name, value, name, value ... (collected at start)

  static void fields(FieldList<PlayerAndSettings>& f);
  static void registerMethods(UiMethods& methods);

  void updateHrh(const HighscoreRangeHelper& newHrh);
  void loadOtherRanks(int offset);
  void resetHighScoreOffset() { highscoreOffset = 0; }
  void updateNickname(const std::string& name);

  // The player's rank from the reply's own row: ranks above 50 read as -1 (not
  // in the top 50); nullopt when the row is missing or its rank is no integer.
  static std::optional<int> playerRank(const HighscoreRangeHelper& reply);

protected:
  void awake() override;
  void start() override;

private:
  MainMenuManager* menu();
  void collectLabels();
};

}  // namespace wompel
