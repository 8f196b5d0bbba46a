#pragma once
// The score server as a component: the executable wraps it, and the game
// starts it in-process on 127.0.0.1 when no server is configured.
//
//   wompel::server::ScoreServer s;
//   int port = s.start("127.0.0.1", 0, "/path/scores.db", token);  // 0: any free port
//   ...
//   s.stop();  // finishes requests in flight, then closes the database

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/RunVerifier.h"

namespace wompel::server {

class GhostSource;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::string dbPath = "scores.db";
  std::string apiToken;  // required, never logged
  std::string tlsCert;   // both set: HTTPS
  std::string tlsKey;
  // Workers run the routes (the database work). Open connections hold no
  // thread: ioThreads serve all of them.
  int threads = 8;
  int ioThreads = 2;
  // Open connections in total and per client address (IPv6: per /64); past
  // either cap a new connection gets 503 with Retry-After. Loopback clients
  // are exempt from the per-address cap unless limitLoopback is set (behind
  // a proxy every connection comes from it).
  std::size_t maxConnections = 20000;
  std::size_t maxConnectionsPerAddress = 256;
  // The header section must be complete this long after the connect or the
  // request's first byte; a body may start within the same time and must
  // then average minBodyBytesPerSecond; a kept-alive connection is closed
  // after keepAliveIdle without a request; stop() gives requests in flight
  // drainTimeout.
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds keepAliveIdle{5000};
  std::chrono::milliseconds drainTimeout{10000};
  double minBodyBytesPerSecond = 4096;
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
  // Re-runs uploaded races from their inputs (src/verify); none: plausibility checks only.
  std::shared_ptr<RunVerifier> verifier;
  // The web pages' script and stylesheet (empty: WebPages::defaultWebDir()).
  std::string webDir;
  // The game built for the browser, served under /spielen/ (WebGame.h);
  // empty: not served, and /spielen answers 404.
  std::string webGameDir;
  std::size_t maxGhostBody = 8u << 20;   // routes that carry a ghost text
  std::size_t maxSmallBody = 16u << 10;  // every other route
  // One line per request and per problem; stderr when not set. Called from
  // several threads, one call at a time.
  // Workers of their own for the public pages and searches, so a flood of
  // them never holds up a write.
  int publicReaders = 2;
  // One request line in this many (0: none); refusals, server errors and
  // problems are logged whatever this says.
  std::uint64_t accessLogEvery = 1;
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
  // Stops accepting, finishes requests in flight (up to drainTimeout),
  // then closes the database.
  void stop();
  // Reads the TLS certificate and key again for new connections; open ones
  // keep theirs. Throws std::runtime_error and keeps serving with the old
  // pair when the files are unusable.
  void reloadTls();
  bool running() const;
  int port() const;
  // Requests whose route runs now (a write waiting for the database among them).
  std::size_t requestsInProgress() const;

  // Further opponents for levels without stored runs (e.g. bot runs); call before start().
  void addGhostSource(std::shared_ptr<GhostSource> source);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wompel::server
