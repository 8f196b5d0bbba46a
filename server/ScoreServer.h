#pragma once
// The score server as a component: the executable wraps it, and the game
// starts it in-process on 127.0.0.1 when no server is configured.
//
//   wompel::server::ScoreServer s;
//   int port = s.start("127.0.0.1", 0, "/path/scores.db", token);  // 0: any free port
//   ...
//   s.stop();  // finishes requests in flight, then closes the database

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace wompel::server {

class GhostSource;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::string dbPath = "scores.db";
  std::string apiToken;  // required, never logged
  std::string tlsCert;   // both set: HTTPS
  std::string tlsKey;
  // Each open connection holds a worker while it is kept alive (up to 1 s
  // idle), so this bounds the clients served at once, not the CPU use.
  int threads = 32;
  // Token bucket per client address: sustained requests per second and burst
  // size. 0 switches the limit off. Loopback clients are exempt unless
  // limitLoopback is set (tests, benchmarks and the embedded game server).
  double ratePerSecond = 20;
  double rateBurst = 60;
  bool limitLoopback = false;
  // Level data for the run checks and the bot opponents (empty: the shipped
  // assets/ghosts); checkRuns off only for tests that store opaque texts.
  std::string levelDataDir;
  bool checkRuns = true;
  std::size_t maxGhostBody = 8u << 20;   // routes that carry a ghost text
  std::size_t maxSmallBody = 16u << 10;  // every other route
  // One line per request and per problem; stderr when not set. Called from
  // several threads, one call at a time.
  std::function<void(std::string_view)> log;
};

class ScoreServer {
 public:
  ScoreServer();
  ~ScoreServer();  // stops
  ScoreServer(const ScoreServer&) = delete;
  ScoreServer& operator=(const ScoreServer&) = delete;

  // Opens the database and starts serving on background threads. Returns
  // the bound port. Throws std::runtime_error when the database cannot be
  // opened, the TLS files are unusable or the address cannot be bound.
  int start(const ServerOptions& options);
  int start(const std::string& host, int port, const std::string& dbPath, const std::string& apiToken);
  void stop();
  bool running() const;
  int port() const;

  // Further opponents for levels without stored runs (e.g. bot runs); call before start().
  void addGhostSource(std::shared_ptr<GhostSource> source);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wompel::server
