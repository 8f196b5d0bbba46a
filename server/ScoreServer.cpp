#include "server/ScoreServer.h"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "server/Crypto.h"
#include "server/FlatJson.h"
#include "server/GhostSource.h"
#include "server/RateLimiter.h"
#include "server/ScoreService.h"
#include "server/StoreFactory.h"

namespace wompel::server {

namespace {

using Clock = std::chrono::steady_clock;
using Reply = nlohmann::ordered_json;  // members in the order the records declare them

constexpr const char* kRankingPath = "/api/v2/highscore/wompelcar/money/ranking";
constexpr const char* kMoneyPath = "/api/v2/highscore/wompelcar/money";
constexpr const char* kGhostPath = "/api/v2/highscore/wompelcar/ghost";
constexpr const char* kCreatePath = "/api/v2/nickname";
constexpr const char* kChangePath = "/api/v2/nickname/wompelcar/change";
constexpr const char* kUpdateMoneyPath = "/api/v2/highscore/wompelcar/money/update";
constexpr const char* kLevelScorePath = "/api/v2/highscore/wompelcar";
constexpr const char* kSecretHeader = "X-Player-Secret";

bool isLoopback(const std::string& addr) {
  return addr == "::1" || addr.rfind("127.", 0) == 0 || addr.rfind("::ffff:127.", 0) == 0;
}

// The request line comes from the client: without this a decoded "%0A" in a
// path could forge log lines. Our paths are ASCII, so anything else shows as "?".
std::string printable(std::string_view text) {
  constexpr std::size_t kMax = 200;
  std::string out;
  for (const char c : text.substr(0, kMax)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u >= 0x7F) ? '?' : c;
  }
  if (text.size() > kMax) out += "...";
  return out;
}

void sendJson(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body, "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, std::string_view message) {
  sendJson(res, status, errorJson(message));
}

// For a request refused before its body was read. The server would take the
// unread body for the next request on the connection (so a body could smuggle
// a request past a proxy), and a "Connection: close" header alone does not
// make it close. A body writer that reports failure after writing everything
// does: the client gets the whole reply, then the connection ends.
void sendErrorAndClose(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("Connection", "close");
  auto body = std::make_shared<const std::string>(errorJson(message));
  res.set_content_provider(body->size(), "application/json; charset=utf-8",
                           [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             sink.write(body->data() + offset, length);
                             return false;
                           });
}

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

const std::string& textMember(const FlatObject& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || it->second.kind != FlatValue::Kind::Text) {
    throw ApiError(400, std::string("member '") + name + "' missing or not a text");
  }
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
      const auto [p, ec] = std::from_chars(s.data(), end, n);
      if (digitsOnly && ec == std::errc() && p == end) return n;
    }
  }
  throw ApiError(400, std::string("member '") + name + "' missing or not an integer");
}

}  // namespace

struct ScoreServer::Impl {
  ServerOptions options;
  std::shared_ptr<ScoreStore> store;
  std::unique_ptr<ScoreService> service;
  std::vector<std::shared_ptr<GhostSource>> extraGhostSources;
  std::unique_ptr<httplib::Server> http;
  std::unique_ptr<RateLimiter> limiter;
  std::thread thread;
  std::mutex logMutex;
  int port = 0;

  void log(std::string_view line) {
    std::lock_guard lock(logMutex);
    if (options.log) {
      options.log(line);
    } else {
      std::cerr << "wompelcar-server: " << line << '\n';
    }
  }

  std::size_t bodyCap(const std::string& path) const {
    return (path == kLevelScorePath || path == kUpdateMoneyPath) ? options.maxGhostBody
                                                                 : options.maxSmallBody;
  }

  bool tokenOk(std::string_view given) const { return constantTimeEquals(given, options.apiToken); }

  // Runs a route body; client faults become their 4xx, anything else a logged 500.
  template <typename Fn>
  httplib::Server::Handler guarded(Fn fn) {
    return [this, fn](const httplib::Request& req, httplib::Response& res) {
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

  FlatObject authorizedBody(const httplib::Request& req) {
    // The small routes take what fits under the largest cap and refuse it here.
    if (req.body.size() > bodyCap(req.path)) throw ApiError(413, "request body too large");
    FlatObject body = parseBody(req.body);
    const auto it = body.find("apitoken");
    if (it == body.end() || it->second.kind != FlatValue::Kind::Text || !tokenOk(it->second.text)) {
      throw ApiError(401, "wrong or missing API token");
    }
    return body;
  }

  static std::string header(const httplib::Request& req, const char* name) {
    return req.get_header_value(name);
  }

  static std::string requiredHeader(const httplib::Request& req, const char* name) {
    if (!req.has_header(name)) throw ApiError(400, std::string("header '") + name + "' missing");
    return req.get_header_value(name);
  }

  void routes() {
    auto& s = *http;
    s.Get(kRankingPath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      sendJson(res, 200, service->ranking(requiredHeader(req, "nickname")));
    }));
    s.Get(kMoneyPath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      sendJson(res, 200, highscoreJson(service->money(requiredHeader(req, "nickname"))));
    }));
    s.Get(kGhostPath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      const GhostRun run = service->ghost(requiredHeader(req, "level"), header(req, "asker"));
      Reply j = Reply::object();
      j["success"] = true;
      j["nickname"] = run.nickname;
      j["points"] = run.points;
      j["ghost"] = run.ghost;
      sendJson(res, 200, j.dump(-1, ' ', false, Reply::error_handler_t::replace));
    }));
    s.Post(kCreatePath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      const FlatObject body = authorizedBody(req);
      const CreatedPlayer created = service->createPlayer(textMember(body, "nickname"));
      res.status = 200;
      res.set_header(kSecretHeader, created.secret);
      res.set_header("Cache-Control", "no-store");
      res.set_content(created.nickname, "text/plain; charset=utf-8");
    }));
    s.Post(kChangePath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      const FlatObject body = authorizedBody(req);
      const std::string nickname = service->changeName(textMember(body, "old"), textMember(body, "new"),
                                                       header(req, kSecretHeader));
      Reply j = Reply::object();
      j["nickname"] = nickname;
      sendJson(res, 200, j.dump(-1, ' ', false, Reply::error_handler_t::replace));
    }));
    s.Post(kUpdateMoneyPath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      // Both the money update (money as text) and the highscore post (money
      // as number, plus level and ghost) arrive here; both set the ranking value.
      const FlatObject body = authorizedBody(req);
      const Highscore h = service->setMoney(textMember(body, "nickname"), integerMember(body, "money"),
                                            header(req, kSecretHeader));
      sendJson(res, 200, highscoreJson(h));
    }));
    s.Post(kLevelScorePath, guarded([this](const httplib::Request& req, httplib::Response& res) {
      const FlatObject body = authorizedBody(req);
      const Highscore h = service->saveLevelScore(textMember(body, "nickname"), textMember(body, "level"),
                                                  integerMember(body, "points"), textMember(body, "ghost"),
                                                  header(req, kSecretHeader));
      sendJson(res, 200, highscoreJson(h));
    }));
  }

  void configure() {
    auto& s = *http;
    static thread_local Clock::time_point requestStart;
    s.new_task_queue = [n = options.threads] { return new httplib::ThreadPool(static_cast<size_t>(n)); };
    // Replies are written in pieces; without this, delayed ACKs add ~40 ms.
    s.set_tcp_nodelay(true);
    s.set_keep_alive_max_count(10000);
    s.set_keep_alive_timeout(1);
    s.set_read_timeout(10);
    s.set_write_timeout(10);
    s.set_payload_max_length(options.maxGhostBody);

    // Runs before the body is read, so limits cost the server little. A
    // request refused here with its body unread gets its connection closed.
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      requestStart = Clock::now();
      std::size_t declared = 0;  // announced body length
      bool lengthOk = true;
      if (req.has_header("Content-Length")) {
        const std::string len = req.get_header_value("Content-Length");
        const auto [p, ec] = std::from_chars(len.data(), len.data() + len.size(), declared);
        lengthOk = ec == std::errc() && p == len.data() + len.size();
      }
      const bool unreadBody = declared > 0 || !lengthOk || req.has_header("Transfer-Encoding");
      const auto refuse = [&res, unreadBody](int status, const char* message) {
        if (unreadBody) {
          sendErrorAndClose(res, status, message);
        } else {
          sendError(res, status, message);
        }
        return httplib::Server::HandlerResponse::Handled;
      };
      if ((options.limitLoopback || !isLoopback(req.remote_addr)) && !limiter->allow(req.remote_addr)) {
        res.set_header("Retry-After", "1");
        return refuse(429, "too many requests");
      }
      if (req.method == "GET" && !tokenOk(req.get_header_value("apitoken"))) {
        return refuse(401, "wrong or missing API token");
      }
      // The body reader would inflate a compressed body without a limit, so a
      // small upload could unpack to gigabytes. The game never compresses.
      if (const std::string enc = req.get_header_value("Content-Encoding"); !enc.empty() && enc != "identity") {
        return refuse(415, "compressed request bodies are not accepted");
      }
      // Without a length up front the body reader keeps reading past every
      // limit; the game always sends one.
      if (req.has_header("Transfer-Encoding")) return refuse(411, "request bodies need a Content-Length");
      if (!lengthOk) return refuse(400, "bad Content-Length");
      // Beyond the largest cap the body is not read at all. Within it the
      // body is read and the route refuses it, so a client that sends its
      // whole body before reading still gets the reply instead of a reset.
      if (declared > options.maxGhostBody || (req.method != "POST" && declared > options.maxSmallBody)) {
        return refuse(413, "request body too large");
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty() || res.has_header("Content-Type")) return;  // already answered
      const char* message = res.status == 404   ? "no such route"
                            : res.status == 405 ? "method not allowed"
                            : res.status == 413 ? "request body too large"
                            : res.status < 500  ? "bad request"
                                                : "internal error";
      sendError(res, res.status, message);
    });
    s.set_exception_handler([this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
      log("unhandled exception on " + printable(req.path));
      sendError(res, 500, "internal error");
    });
    // Method, path, status and time only: bodies and headers carry the token and secrets.
    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count();
      char line[64];
      std::snprintf(line, sizeof line, " %d %.2f ms ", res.status, ms);
      log(printable(req.method) + " " + printable(req.path) + line + req.remote_addr);
    });
  }
};

ScoreServer::ScoreServer() : impl_(std::make_unique<Impl>()) {}
ScoreServer::~ScoreServer() { stop(); }

void ScoreServer::addGhostSource(std::shared_ptr<GhostSource> source) {
  impl_->extraGhostSources.push_back(std::move(source));
}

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
  if (d.options.threads < 1) d.options.threads = 1;

  // TLS files first: a bad pair must not leave the database opened.
  std::unique_ptr<httplib::Server> http;
  if (!options.tlsCert.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!tls->is_valid()) {
      throw std::runtime_error("cannot load the TLS certificate " + options.tlsCert + " with the key " +
                               options.tlsKey);
    }
    http = std::move(tls);
  } else {
    http = std::make_unique<httplib::Server>();
  }
  d.store = openStore(options.dbPath, d.options.threads);
  d.service = std::make_unique<ScoreService>(d.store, RunChecks{options.levelDataDir, options.checkRuns});
  if (!d.service->levels().error().empty()) d.log("level data: " + d.service->levels().error());
  for (const auto& g : d.extraGhostSources) d.service->addGhostSource(g);
  d.limiter = std::make_unique<RateLimiter>(options.ratePerSecond, options.rateBurst);
  d.http = std::move(http);
  d.configure();
  d.routes();

  if (options.port == 0) {
    d.port = d.http->bind_to_any_port(options.host);
  } else {
    d.port = d.http->bind_to_port(options.host, options.port) ? options.port : -1;
  }
  if (d.port <= 0) {
    d.http.reset();
    d.service.reset();
    d.store.reset();
    throw std::runtime_error("cannot listen on " + options.host + ":" + std::to_string(options.port));
  }
  d.thread = std::thread([http = d.http.get()] { http->listen_after_bind(); });
  // stop() is only effective once the accept loop runs.
  while (!d.http->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  d.log("listening on " + std::string(options.tlsCert.empty() ? "http" : "https") + "://" + options.host +
        ":" + std::to_string(d.port) + " with database " + describeDatabase(options.dbPath));
  return d.port;
}

void ScoreServer::stop() {
  auto& d = *impl_;
  if (!d.http) return;
  // Closes the listening socket; the worker pool finishes requests in flight
  // before listen returns, so every acknowledged write is committed.
  d.http->stop();
  if (d.thread.joinable()) d.thread.join();
  d.http.reset();
  d.service.reset();
  d.store.reset();
  d.log("stopped");
}

bool ScoreServer::running() const { return impl_->http && impl_->http->is_running(); }
int ScoreServer::port() const { return impl_->http ? impl_->port : 0; }

}  // namespace wompel::server
