/*
 * Runs one coroutine at start that registers a name, posts a score and fetches the ranking,
 * awaiting each step before the next. Registration comes first because the later calls use the
 * full name it gives back; if it fails, the run ends with finished still false.
 */
#include "net/NetDemo.h"

#include "menu/PlayerAndSettings.h"
#include "net/WebRequest.h"
#include "platform/Engine.h"

namespace wompel {

void NetDemo::start() { startRoutine(run()); }

Routine NetDemo::run() {
  WebRequest* web = gameObject().getComponent<WebRequest>();
  if (!web) web = gameObject().addComponent<WebRequest>();
  Log& log = engine().log();

  co_await web->PostCreateUser(nickname);
  if (!web->userCreated) {
    log.warn("NetDemo: no nickname registered, see the line above");
    co_return;
  }
  const std::string full = web->getLastCreatedUser();
  log.info("NetDemo: registered as " + full);

  co_await web->PostPostHighscore(full, points, level, "", false);
  co_await web->GetHighscoreRange(full);
  const GameObject* boardObject = engine().findWithTag("PlayerAndSettings");
  const auto* board = boardObject ? boardObject->getComponent<PlayerAndSettings>() : nullptr;
  // hrhUpdates above 0 shows that a reply reached the board. Without one only the log line is left
  // out; finished is set all the same.
  if (board && board->hrhUpdates > 0) {
    log.info("NetDemo: ranking with " + std::to_string(board->highScores.ranks.size()) + " players, " + full +
             " on rank " + board->highScores.me.rank);
  }
  finished = true;
}

}  // namespace wompel
