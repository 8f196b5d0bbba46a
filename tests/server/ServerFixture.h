#pragma once
// A real server on 127.0.0.1 with a fresh database, and a client that speaks
// the game's wire forms.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "TestDatabase.h"
#include "support/Eventually.h"
#include "server/ScoreServer.h"

namespace wompel::server::testing {

inline const std::string kToken = "T0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3nT0k3n";

inline std::filesystem::path freshDir(const std::string& name) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  auto dir = std::filesystem::temp_directory_path() / "wompel-server-tests" /
             (std::string(info ? info->test_suite_name() : "x") + "." + (info ? info->name() : name) + "." +
              std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct Player {
  std::string nickname;
  std::string secret;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = freshDir("db");
    if (!database.open(dir / "scores.db")) GTEST_SKIP() << database.skipReason();
    startServer();
  }
  void TearDown() override {
    server.stop();
    std::filesystem::remove_all(dir);
  }

  virtual void adjust(ServerOptions&) {}

  void startServer() {
    // Fixtures with a SetUp of their own reach here without a database.
    if (database.location().empty()) database.open(dir / "scores.db");
    ServerOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.dbPath = database.location();
    o.apiToken = kToken;
    o.threads = 8;
    // Most tests store opaque ghost texts; the run-check tests switch the checks on.
    o.checkRuns = false;
    o.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex);
      logLines.emplace_back(line);
    };
    adjust(o);
    port = server.start(o);
  }
  void restartServer() {
    server.stop();
    startServer();
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(30);
    return c;
  }

  httplib::Result get(const std::string& path, httplib::Headers headers, bool withToken = true) const {
    if (withToken) headers.emplace("apitoken", kToken);
    headers.emplace("Cache-Control", "no-cache");
    return client().Get(path, headers);
  }
  httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) const {
    return client().Post(path, headers, body, "application/json");
  }
  httplib::Result postJson(const std::string& path, nlohmann::ordered_json body, const std::string& secret = "",
                           bool withToken = true) const {
    nlohmann::ordered_json full = nlohmann::ordered_json::object();
    if (withToken) full["apitoken"] = kToken;
    for (auto& [k, v] : body.items()) full[k] = v;
    httplib::Headers h;
    if (!secret.empty()) h.emplace("X-Player-Secret", secret);
    return post(path, full.dump(), h);
  }

  Player create(const std::string& name) const {
    auto r = postJson("/api/v2/nickname", {{"nickname", name}});
    EXPECT_TRUE(r) << "no reply";
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    return Player{r->body, r->get_header_value("X-Player-Secret")};
  }
  httplib::Result setMoney(const Player& p, const std::string& money) const {
    return postJson("/api/v2/highscore/wompelcar/money/update", {{"nickname", p.nickname}, {"money", money}},
                    p.secret);
  }
  httplib::Result postHighscore(const Player& p, int money, const std::string& level = "Trier1",
                                const std::string& ghost = "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0") const {
    return postJson("/api/v2/highscore/wompelcar/money/update",
                    {{"nickname", p.nickname}, {"money", money}, {"level", level}, {"ghost", ghost}}, p.secret);
  }
  httplib::Result saveLevel(const Player& p, int points, const std::string& level, const std::string& ghost) const {
    return postJson("/api/v2/highscore/wompelcar",
                    {{"nickname", p.nickname}, {"points", points}, {"level", level}, {"ghost", ghost}}, p.secret);
  }
  nlohmann::json ranking(const std::string& header) const {
    auto r = get("/api/v2/highscore/wompelcar/money/ranking", {{"nickname", header}});
    EXPECT_TRUE(r);
    if (!r) return {};
    EXPECT_EQ(r->status, 200) << r->body;
    return nlohmann::json::parse(r->body);
  }

  // The request line is logged after the reply went out, so allow a moment.
  bool waitForLog(const std::string& text) {
    return test::eventually([&] { return allLog().find(text) != std::string::npos; });
  }

  std::string allLog() {
    std::lock_guard lock(logMutex);
    std::string all;
    for (const auto& l : logLines) all += l + "\n";
    return all;
  }

  std::filesystem::path dir;
  TestDatabase database;  // before the server, so it is dropped after the server stopped
  ScoreServer server;
  int port = 0;
  std::mutex logMutex;
  std::vector<std::string> logLines;
};

// A plain TCP connection to the server, for bytes no HTTP client would send.
class RawConnection {
 public:
  explicit RawConnection(int port, int timeoutSeconds = 2) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    timeval tv{timeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  bool connected() const { return fd_ >= 0; }
  // Closes with a reset instead of a FIN, as a client that crashed or lost its network.
  void reset() {
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    fd_ = -1;
  }
  void send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  void endSending() { ::shutdown(fd_, SHUT_WR); }
  // What arrives until the server closes, goes quiet or (with `until`) sends that text.
  std::string receive(const std::string& until = "") {
    std::string reply;
    char buf[4096];
    for (ssize_t n; fd_ >= 0 && (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) {
      reply.append(buf, static_cast<std::size_t>(n));
      if (!until.empty() && reply.find(until) != std::string::npos) break;
    }
    return reply;
  }
  // True when the server has sent something (or closed) by now, without reading it.
  bool replyWaiting() {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // True when the server has closed its side (no timeout, no further bytes).
  bool closedByServer() {
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

 private:
  int fd_;
};

// Every error answer is a JSON object with a text "error".
inline void expectJsonError(const httplib::Result& r, int status) {
  ASSERT_TRUE(r) << "no reply";
  EXPECT_EQ(r->status, status) << r->body;
  const auto j = nlohmann::json::parse(r->body, nullptr, false);
  ASSERT_TRUE(j.is_object()) << r->body;
  EXPECT_TRUE(j.contains("error") && j["error"].is_string()) << r->body;
}

}  // namespace wompel::server::testing
