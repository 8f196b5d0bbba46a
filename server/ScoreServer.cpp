#include "server/ScoreServer.h"

#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "net/protocol/ScoreRequests.h"
#include "server/Crypto.h"
#include "server/FlatJson.h"
#include "server/GhostSource.h"
#include "server/HttpRouter.h"
#include "server/HttpServer.h"
#include "server/JsonReply.h"
#include "server/RateLimiter.h"
#include "server/ScoreService.h"
#include "server/StoreFactory.h"
#include "server/WebGame.h"
#include "server/WebPages.h"

namespace wompel::server {

namespace {

using Reply = nlohmann::ordered_json;  // members in the order the records declare them

constexpr const char* kRankingPath = "/api/v2/highscore/wompelcar/money/ranking";
constexpr const char* kMoneyPath = "/api/v2/highscore/wompelcar/money";
constexpr const char* kGhostPath = "/api/v2/highscore/wompelcar/ghost";
constexpr const char* kCreatePath = "/api/v2/nickname";
constexpr const char* kChangePath = "/api/v2/nickname/wompelcar/change";
constexpr const char* kUpdateMoneyPath = "/api/v2/highscore/wompelcar/money/update";
constexpr const char* kLevelScorePath = "/api/v2/highscore/wompelcar";

void sendJson(HttpResponse& res, int status, std::string body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(std::move(body), "application/json; charset=utf-8");
}

void sendError(HttpResponse& res, int status, std::string_view message) {
  sendJson(res, status, errorJson(message));
}

// Gives an object or throws, so the routes need no check of their own; both failures are the
// client's fault and end as a 400.
FlatObject parseBody(const std::string& body) {
  FlatObject obj;
  switch (parseFlatObject(body, obj)) {
    case FlatResult::Ok:
      return obj;
    case FlatResult::TooComplex:
      throw ApiError(400, "body nested too deeply or with too many members");
    case FlatResult::Invalid:
      break;
  }
  throw ApiError(400, "body is not a JSON object");
}

// The reference points into `body`, so the caller must keep the object while using the text; the
// routes hold it in a local until the service has returned.
const std::string& textMember(const FlatObject& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || it->second.kind != FlatValue::Kind::Text) {
    throw ApiError(400, std::string("member '") + name + "' missing or not a text");
  }
  return it->second.text;
}

// A member a newer game adds: empty when absent or null.
std::string_view optionalText(const FlatObject& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || it->second.kind == FlatValue::Kind::Null) return {};
  if (it->second.kind != FlatValue::Kind::Text) throw ApiError(400, std::string("member '") + name + "' not a text");
  return it->second.text;
}

// Accepts a JSON integer or a text of decimal digits with an optional "-",
// because the game sends money both ways to the same route.
std::int64_t integerMember(const FlatObject& body, const char* name) {
  const auto it = body.find(name);
  if (it != body.end()) {
    const FlatValue& v = it->second;
    if (v.kind == FlatValue::Kind::Integer) return v.integer;
    if (v.kind == FlatValue::Kind::Text) {
      const std::string& s = v.text;
      std::int64_t n = 0;
      const char* end = s.data() + s.size();
      const bool digitsOnly = !s.empty() && s.find_first_not_of("-0123456789") == std::string::npos;
      // from_chars stops at the first character it cannot use, hence the test on `p`: "-5" gives
      // -5, while "1-2" stops after the 1 and "-" yields no number. A value beyond 64 bits sets
      // `ec`; these all end in the 400 below.
      const auto [p, ec] = std::from_chars(s.data(), end, n);
      if (digitsOnly && ec == std::errc() && p == end) return n;
    }
  }
  throw ApiError(400, std::string("member '") + name + "' missing or not an integer");
}

}  // namespace

struct ScoreServer::Impl : HttpHandler {
  ServerOptions options;
  std::shared_ptr<ScoreStore> store;
  std::unique_ptr<ScoreService> service;
  std::vector<std::shared_ptr<GhostSource>> extraGhostSources;
  std::unique_ptr<WebPages> web;
  std::unique_ptr<WebGame> game;
  std::unique_ptr<RateLimiter> limiter;
  HttpRouter router;
  std::unique_ptr<HttpServer> http;
  std::mutex logMutex;

  // Called from several threads; the lock keeps lines whole on either output. options.log runs
  // under it, so a callback must not log through this server again: the mutex is not recursive and
  // would deadlock.
  void log(std::string_view line) {
    std::lock_guard lock(logMutex);
    if (options.log) {
      options.log(line);
    } else {
      std::cerr << "wompelcar-server: " << line << '\n';
    }
  }

  // The money update shares the large cap because the highscore post, ghost included, arrives on
  // the same path.
  std::size_t bodyCap(const std::string& path) const {
    return (path == kLevelScorePath || path == kUpdateMoneyPath) ? options.maxGhostBody
                                                                 : options.maxSmallBody;
  }

  // The comparison takes no early exit at the first differing byte, so response times do not tell
  // how much of a token matched.
  bool tokenOk(std::string_view given) const { return constantTimeEquals(given, options.apiToken); }

  // From the headers alone, so limits cost the server little; a request
  // refused here with a body announced gets its connection closed unread.
  std::optional<HttpResponse> screen(const HttpRequest& req) override {
    std::optional<HttpResponse> refused = screened(req);
    if (refused) withSecurityHeaders(*refused);
    return refused;
  }

  std::optional<HttpResponse> screened(const HttpRequest& req) {
    HttpResponse res;
    if ((options.limitLoopback || !isLoopback(req.remote_addr)) && !limiter->allow(req.remote_addr)) {
      res.set_header("Retry-After", "1");
      sendError(res, 429, "too many requests");
      return res;
    }
    // The web pages and their JSON only read what anybody may see.
    if ((req.method == "GET" || req.method == "HEAD") && !WebPages::isPublicPath(req.path) &&
        !tokenOk(req.get_header_value("apitoken"))) {
      sendError(res, 401, "wrong or missing API token");
      return res;
    }
    // A compressed body could unpack to gigabytes; the game never compresses.
    if (const std::string enc = req.get_header_value("Content-Encoding"); !enc.empty() && enc != "identity") {
      sendError(res, 415, "compressed request bodies are not accepted");
      return res;
    }
    // Bodies are read only up to their route's cap.
    if (req.contentLength > bodyCap(req.path)) {
      sendError(res, 413, "request body too large");
      return res;
    }
    return std::nullopt;
  }

  HttpResponse handle(HttpRequest& req) override {
    HttpResponse res;
    // HEAD is answered like GET; the HTTP layer leaves the body out.
    const std::string_view method = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method);
    if (const HttpRouter::Handler* route = router.find(method, req.path)) {
      (*route)(req, res);
    } else {
      sendError(res, 404, "no such route");
    }
    withSecurityHeaders(res);
    return res;
  }

  // The ranking and a player's money, from a store that never makes such a
  // read wait, and every public reply already in memory are answered on the
  // event loop. The ghost route stays on the workers: it re-checks runs and
  // may send megabytes.
  bool runsInline(const HttpRequest& req) override {
    const bool read = req.method == "GET" || req.method == "HEAD";
    if (!read) return false;
    if (store->readsNeverWait() && (req.path == kRankingPath || req.path == kMoneyPath)) return true;
    // The game in the browser is all in memory, config.json made from the request alone.
    if (req.path.rfind(WebGame::kPath, 0) == 0) return true;
    return WebPages::isPublicPath(req.path) && web->answersFromMemory(req);
  }

  bool isPublicRead(const HttpRequest& req) override {
    return (req.method == "GET" || req.method == "HEAD") && WebPages::isPublicPath(req.path);
  }

  HttpResponse refusal(int status, std::string_view message) override {
    HttpResponse res;
    if (status == 503) res.set_header("Retry-After", "1");
    sendError(res, status, message);
    withSecurityHeaders(res);
    return res;
  }

  // On every reply, also an API error or a refusal: nothing the server sends
  // is sniffed into another type, framed, or leaks where it came from.
  static void withSecurityHeaders(HttpResponse& res) {
    if (!res.has_header("X-Content-Type-Options")) res.set_header("X-Content-Type-Options", "nosniff");
    if (!res.has_header("Referrer-Policy")) res.set_header("Referrer-Policy", "no-referrer");
    if (!res.has_header("Content-Security-Policy")) {
      res.set_header("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'");
    }
  }

  // Runs a route body; client faults become their 4xx, anything else a logged 500.
  template <typename Fn>
  HttpRouter::Handler guarded(Fn fn) {
    // Catch clauses are tried in order, so std::exception has to stay last. The routes below touch
    // `res` only once their service call has returned, so an error reply starts from an untouched
    // response. Storage and internal details go to the log, while the client sees a fixed text.
    return [this, fn](const HttpRequest& req, HttpResponse& res) {
      try {
        fn(req, res);
      } catch (const ApiError& e) {
        sendError(res, e.status, e.what());
      } catch (const StoreError& e) {
        log(std::string("storage error on ") + req.path + ": " + e.what());
        sendError(res, 503, "storage unavailable, try again");
      } catch (const std::exception& e) {
        log(std::string("internal error on ") + req.path + ": " + e.what());
        sendError(res, 500, "internal error");
      }
    };
  }

  // Parses before it checks, so a malformed body is answered with 400 even when the token is wrong
  // too. A token given as a number counts as missing.
  FlatObject authorizedBody(const HttpRequest& req) {
    FlatObject body = parseBody(req.body);
    const auto it = body.find("apitoken");
    if (it == body.end() || it->second.kind != FlatValue::Kind::Text || !tokenOk(it->second.text)) {
      throw ApiError(401, "wrong or missing API token");
    }
    return body;
  }

  static std::string header(const HttpRequest& req, const char* name) {
    return req.get_header_value(name);
  }

  // Tells an absent header from an empty one, which header() cannot: an absent one is a 400 here,
  // an empty value goes on to the service.
  static std::string requiredHeader(const HttpRequest& req, const char* name) {
    if (!req.has_header(name)) throw ApiError(400, std::string("header '") + name + "' missing");
    return req.get_header_value(name);
  }

  void routes() {
    auto& s = router;
    s.Get(kRankingPath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      sendJson(res, 200, service->ranking(requiredHeader(req, "nickname")));
    }));
    s.Get(kMoneyPath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      sendJson(res, 200, highscoreJson(service->money(requiredHeader(req, "nickname"))));
    }));
    s.Get(kGhostPath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      const GhostRun run = service->ghost(requiredHeader(req, "level"), header(req, "asker"));
      Reply j = Reply::object();
      j["success"] = true;
      j["nickname"] = run.nickname;
      j["points"] = run.points;
      j["ghost"] = run.ghost;
      sendJson(res, 200, dumpJson(j));
    }));
    s.Post(kCreatePath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      const FlatObject body = authorizedBody(req);
      const CreatedPlayer created = service->createPlayer(textMember(body, "nickname"));
      res.status = 200;
      res.set_header(kPlayerSecretHeader, created.secret);
      res.set_header("Cache-Control", "no-store");
      res.set_content(created.nickname, "text/plain; charset=utf-8");
    }));
    s.Post(kChangePath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      const FlatObject body = authorizedBody(req);
      const std::string nickname = service->changeName(textMember(body, "old"), textMember(body, "new"),
                                                       header(req, kPlayerSecretHeader));
      Reply j = Reply::object();
      j["nickname"] = nickname;
      sendJson(res, 200, dumpJson(j));
    }));
    s.Post(kUpdateMoneyPath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      // Both the money update (money as text) and the highscore post (money
      // as number, plus level and ghost) arrive here; both set the ranking value.
      const FlatObject body = authorizedBody(req);
      const Highscore h = service->setMoney(textMember(body, "nickname"), integerMember(body, "money"),
                                            header(req, kPlayerSecretHeader));
      sendJson(res, 200, highscoreJson(h));
    }));
    s.Post(kLevelScorePath, guarded([this](const HttpRequest& req, HttpResponse& res) {
      const FlatObject body = authorizedBody(req);
      try {
        const Highscore h = service->saveLevelScore(textMember(body, "nickname"), textMember(body, "level"),
                                                    integerMember(body, "points"), textMember(body, "ghost"),
                                                    header(req, kPlayerSecretHeader), optionalText(body, "inputs"));
        sendJson(res, 200, highscoreJson(h));
      } catch (const ApiError& e) {
        // A refused run is worth a line of its own: who sent what, and why not.
        if (e.status == 422) {
          log("refused level score of " + textMember(body, "nickname") + " on " + textMember(body, "level") + ": " +
              e.what());
        }
        throw;
      }
    }));
  }

};

ScoreServer::ScoreServer() : impl_(std::make_unique<Impl>()) {}
ScoreServer::~ScoreServer() { stop(); }

// Kept here as well as in the service, which is built anew by each start(), so a source survives a
// restart. One added while the server runs is first used at the next start().
void ScoreServer::addGhostSource(std::shared_ptr<GhostSource> source) {
  impl_->extraGhostSources.push_back(std::move(source));
}

// Short form with four workers; what it does not set keeps the defaults of ServerOptions.
int ScoreServer::start(const std::string& host, int port, const std::string& dbPath,
                       const std::string& apiToken) {
  ServerOptions o;
  o.host = host;
  o.port = port;
  o.dbPath = dbPath;
  o.apiToken = apiToken;
  o.threads = 4;
  return start(o);
}

int ScoreServer::start(const ServerOptions& options) {
  stop();
  auto& d = *impl_;
  if (options.apiToken.empty()) throw std::runtime_error("no API token configured");
  if (options.port < 0 || options.port > 65535) throw std::runtime_error("port out of range");
  if (options.tlsCert.empty() != options.tlsKey.empty()) {
    throw std::runtime_error("HTTPS needs both a certificate and a key");
  }
  d.options = options;
  // TLS files first: a bad pair must not leave the database opened.
  if (!options.tlsCert.empty()) HttpServer::checkTlsFiles(options.tlsCert, options.tlsKey);

  HttpSettings http;
  http.host = options.host;
  http.port = options.port;
  http.tlsCert = options.tlsCert;
  http.tlsKey = options.tlsKey;
  http.workers = std::max(1, options.threads);
  http.publicReaders = std::max(1, options.publicReaders);
  http.ioThreads = std::max(1, options.ioThreads);
  http.maxBody = std::max(options.maxGhostBody, options.maxSmallBody);
  http.maxConnections = options.maxConnections;
  http.maxConnectionsPerAddress = options.maxConnectionsPerAddress;
  http.limitLoopbackConnections = options.limitLoopback;
  http.headerTimeout = options.headerTimeout;
  http.bodyGrace = options.headerTimeout;
  http.keepAliveIdle = options.keepAliveIdle;
  http.drainTimeout = options.drainTimeout;
  http.minBodyBytesPerSecond = options.minBodyBytesPerSecond;
  http.accessLogEvery = options.accessLogEvery;
  // The layer logs method, path, status and time only: bodies and headers
  // carry the token and secrets.
  http.log = [&d](std::string_view line) { d.log(line); };

  d.store = openStore(options.dbPath, std::max(1, options.threads));
  d.service = std::make_unique<ScoreService>(d.store, RunChecks{options.levelDataDir, options.checkRuns});
  d.service->setRunVerifier(options.verifier);
  if (!d.service->levels().error().empty()) d.log("level data: " + d.service->levels().error());
  for (const auto& g : d.extraGhostSources) d.service->addGhostSource(g);
  d.limiter = std::make_unique<RateLimiter>(options.ratePerSecond, options.rateBurst);
  d.router = HttpRouter{};
  d.routes();
  d.game = std::make_unique<WebGame>(options.webGameDir, options.apiToken, !options.tlsCert.empty());
  if (!d.game->error().empty()) {
    d.log("web game: " + d.game->error() + "; /spielen answers 404, everything else is served");
  } else if (d.game->serving()) {
    d.log("web game: " + std::to_string(d.game->fileCount()) + " files from " + options.webGameDir +
          " at /spielen/");
  }
  if (!d.game->skipped().empty()) d.log("web game: not served: " + d.game->skipped());
  d.game->addRoutes(d.router);
  d.web = std::make_unique<WebPages>(d.store, *d.service, options.webDir, options.levelDataDir);
  if (d.game->serving()) d.web->linkWebGame(std::string(WebGame::kPath) + "/");
  d.web->addRoutes(d.router);
  d.http = std::make_unique<HttpServer>(std::move(http), d);
  int port = 0;
  try {
    port = d.http->start();
  } catch (const std::exception&) {
    d.http.reset();
    d.web.reset();
    d.game.reset();
    d.service.reset();
    d.store.reset();
    throw;
  }
  d.log("listening on " + std::string(options.tlsCert.empty() ? "http" : "https") + "://" + options.host +
        ":" + std::to_string(port) + " with database " + describeDatabase(options.dbPath));
  return port;
}

void ScoreServer::stop() {
  auto& d = *impl_;
  if (!d.http) return;
  // Every request that reached a route has returned before the database
  // closes, so every acknowledged write is committed.
  d.http->stop();
  d.http.reset();
  d.web.reset();
  d.game.reset();
  d.service.reset();
  d.store.reset();
  d.log("stopped");
}

// Does nothing while the server is stopped; the next start() reads the files anyway. A bad pair
// throws to the caller, and the running server keeps its old certificate.
void ScoreServer::reloadTls() {
  if (impl_->http) impl_->http->reloadTls();
}

bool ScoreServer::running() const { return impl_->http && impl_->http->running(); }
int ScoreServer::port() const { return impl_->http ? impl_->http->port() : 0; }
std::size_t ScoreServer::requestsInProgress() const { return impl_->http ? impl_->http->requestsInProgress() : 0; }

}  // namespace wompel::server
