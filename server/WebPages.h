#pragma once
// The public web pages of the score server (German, server-rendered, usable
// without JavaScript) and the JSON they fetch under /api/v2/public/:
//
//   /                 the money ranking, 50 a page (?seite=N, ?suche=NAME)
//   /level            the levels with their best runs
//   /level/<level>    one level: its best runs and a replay of the best checked run
//   /spieler?name=N   one player: money, place, level bests
//   /web/...          the page script, the stylesheet and the game's pictures
//   /spielen/...      the game in the browser, when it is served (WebGame.h)
//
// Everything here only reads; no route needs the API token and no reply
// carries a token, a secret or the ghost of a run that fails the run checks.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "server/HttpRouter.h"
#include "server/PublicCache.h"
#include "server/ScoreService.h"
#include "server/ScoreStore.h"

namespace wompel::server {

class WebPages {
 public:
  static constexpr int kPageSize = 50;

  // webDir holds replay.js and style.css (empty: defaultWebDir()); the
  // pictures come from webDir/bild, else from the game's sprites beside the
  // level data.
  WebPages(std::shared_ptr<ScoreStore> store, ScoreService& service, std::string webDir,
           std::string levelDataDir);

  // Every page's navigation links to the game in the browser at `href`; call before addRoutes.
  void linkWebGame(std::string href) { webGameLink_ = std::move(href); }

  // Adds every page, file and public JSON route.
  void addRoutes(HttpRouter& router);

  // The pages, files and public JSON: no token asked.
  static bool isPublicPath(std::string_view path);
  // The reply is in memory (a file, or a page rendered since the last
  // write): it can be sent at once, without waiting for the store.
  bool answersFromMemory(const HttpRequest& req) const;
  // WOMPEL_WEB_DIR; else share/wompelcar-server/web or share/wompelcar/web
  // beside bin/ (installed); else the source tree's server/web.
  static std::string defaultWebDir();

 private:
  void loadAssets(const std::string& webDir, const std::string& levelDataDir);
  // Level identifiers with their ground profile, read from grounds.json beside the level data.
  void loadGrounds(const std::string& levelDataDir);

  std::string rankingPage(const HttpRequest& req);
  std::string levelsPage();
  std::string levelPage(const LevelFacts& level);
  std::string playerPage(const HttpRequest& req, int& status);

  std::string rankingJson(const HttpRequest& req);
  std::string levelsJson();
  std::string playerJson(const HttpRequest& req);
  std::string replayJson(const HttpRequest& req);

  std::shared_ptr<ScoreStore> store_;
  ScoreService& service_;
  // The reply for req from the cache, else rendered (status and body) and kept.
  template <typename Render>
  void serve(const HttpRequest& req, HttpResponse& res, const char* type, Render render);

  PublicCache cache_;
  std::map<std::string, std::shared_ptr<const CachedReply>> assets_;  // by path under /web/
  std::map<std::string, std::string> grounds_;   // scene -> its ground profile as JSON text
  std::set<std::string> sceneryPictures_;        // sprites the grounds' scenery names
  std::string webGameLink_;                      // "" when the game is not served
};

// The five characters that can end a text or an attribute in HTML, as entities.
std::string escapeHtml(std::string_view text);
// For a path segment or a query value: everything but letters, digits and -._~ as %XX.
std::string urlEncode(std::string_view text);
// The first value of `name` in the target's query, '+' and %XX decoded; "" when absent.
std::string queryValue(std::string_view target, std::string_view name);
// 1234567 -> "1.234.567"
std::string germanNumber(std::int64_t n);
// Unix seconds -> "24.12.2026" (UTC); "–" for 0.
std::string germanDate(std::int64_t unixSeconds);

}  // namespace wompel::server
