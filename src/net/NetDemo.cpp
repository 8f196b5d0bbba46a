/*
 * Runs the demo round as a coroutine begun in start, each request awaited before the next because
 * the later ones need the registered name.
 */
#include "net/NetDemo.h"

#include <functional>

#include "net/WebRequest.h"
#include "platform/Engine.h"

namespace wompel {

void NetDemo::start() { startRoutine(run()); }

Routine NetDemo::run() {
  WebRequest* web = gameObject().getComponent<WebRequest>();
  if (!web) web = gameObject().addComponent<WebRequest>();
  Log& log = engine().log();

  co_await web->PostCreateUser(nickname);
  // A failed registration ends the round here, and finished stays false.
  if (!web->userCreated) {
    log.warn("NetDemo: no nickname registered, see the line above");
    co_return;
  }
  // The later requests use the name the client reports after registration, not the nickname field.
  const std::string full = web->getLastCreatedUser();
  log.info("NetDemo: registered as " + full);

  co_await web->PostPostHighscore(full, points, level, "", false);
  // Named, not a temporary in the co_await: GCC 12 destroys such a temporary twice.
  const std::function<void(const HighscoreRangeHelper&)> report = [&log, full](const HighscoreRangeHelper& ranking) {
    log.info("NetDemo: ranking with " + std::to_string(ranking.ranks.size()) + " players, " + full + " on rank " +
             ranking.me.rank);
  };
  co_await web->GetHighscoreRange(full, report);
  finished = true;
}

}  // namespace wompel
