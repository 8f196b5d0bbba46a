#pragma once
// A headless engine with the HTTP client, a score server link and a caller
// object carrying a WebRequest, plus small loopback listeners for replies the
// real server never gives.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "menu/PlayerAndSettings.h"
#include "net/ScoreServerLink.h"
#include "net/WebRequest.h"
#include "platform/Engine.h"
#include "platform/MemorySettingsStore.h"
#include "platform/http/HttpClient.h"
#include "support/EngineTestSupport.h"

namespace wompel::nettest {

inline const std::string kToken = "N3tT0k3nN3tT0k3nN3tT0k3nN3tT0k3nN3tT0k3nN3tT0k3nN3tT0k3nN3tT0";

inline std::filesystem::path freshDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + "." + std::to_string(::getpid());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  auto dir = std::filesystem::temp_directory_path() / "wompel-net-tests" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Counts flushes, so the change-name reply's flush is visible.
class CountingSettings : public MemorySettingsStore {
public:
  void flush() override { ++flushes; }
  int flushes = 0;
};

// A behaviour that only owns routines, like the menu or the race manager does.
class Caller : public Behaviour {
  WOMPEL_COMPONENT(Caller)
};

// Accepts connections on 127.0.0.1 and answers each with `reply` (nothing when
// empty), then keeps the connection open until stopped: a server that stalls.
class RawListener {
public:
  explicit RawListener(std::string reply = {}) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawListener() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }

private:
  void serve() {
    std::vector<int> clients;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          ++accepted_;
          clients.push_back(c);
          if (!reply_.empty()) {
            char buf[4096];
            ::recv(c, buf, sizeof buf, 0);  // the request head; its content does not matter
            ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
          }
        }
      }
    }
    for (int c : clients) ::close(c);
  }
  int fd_ = -1;
  int port_ = 0;
  std::string reply_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

// cpp-httplib on 127.0.0.1 for odd but well-formed replies.
class OddServer {
public:
  explicit OddServer(std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    // Every reply closes its connection: a client that kept one alive could
    // otherwise send its next request just as the server drops it ("Empty
    // reply from server"), and stop() would wait for kept-alive connections.
    auto h = [this, handler](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      handler(req, res);
      res.set_header("Connection", "close");
    };
    server_.set_keep_alive_timeout(0);
    server_.Get(".*", h);
    server_.Post(".*", h);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Debian's httplib has no wait_until_ready; bind already happened, so a
    // connect would queue anyway, but stop() needs the loop to be running.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~OddServer() {
    server_.stop();
    thread_.join();
  }
  std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/v2/"; }
  std::atomic<int> requests{0};

private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class NetTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = freshDir();
    startEngine();
  }
  void TearDown() override {
    stopEngine();
    std::filesystem::remove_all(dir);
  }
  // A game that quits and starts again keeps its folder.
  void startEngine() {
    EngineOptions o = test::optionsWithAssets("net");
    o.settings = &settings;
    o.waitForBackgroundWrites = !writesAsInAWindow;
    engine = std::make_unique<Engine>(o);
    engine->types().add<WebRequest>().add<PlayerAndSettings>().add<Caller>();
    capture = std::make_unique<LogCapture>(engine->log());
    HttpSettings hs;
    hs.headlessWaitMillis = 2;
    http = engine->emplaceSystem<HttpSystem>(engine->log(), hs);
  }
  void stopEngine() {
    capture.reset();
    engine.reset();
    link = nullptr;
    web = nullptr;
  }

  // Adds the link and the caller; the runner picks the link up when it wakes.
  // `queueFile` empty: the send queue stays in memory.
  // `writer`: the one the queue file goes through (default: the queue's own).
  void connect(const std::string& baseUrl, const std::filesystem::path& queueFile = {},
               std::shared_ptr<BackgroundFileWriter> writer = {}) {
    ScoreServerSettings s{baseUrl, kToken, dir / PlayerSecrets::kFileName, queueFile};
    s.firstRetrySeconds = 0.05;  // the tests bring a server back within moments
    s.maxRetrySeconds = 0.2;
    link = engine->emplaceSystem<ScoreServerLink>(s, WarningSink{}, std::move(writer));
    GameObject* boardObject = engine->createObject("Board");
    boardObject->setTag("PlayerAndSettings");
    board = boardObject->addComponent<PlayerAndSettings>();
    GameObject* obj = engine->createObject("Menu");
    caller = obj->addComponent<Caller>();
    web = obj->addComponent<WebRequest>();
  }

  // What the menu hands the ranking request: the reply goes to the board.
  std::function<void(const HighscoreRangeHelper&)> toBoard() {
    return [this](const HighscoreRangeHelper& ranking) { board->updateHrh(ranking); };
  }

  // Runs frames until the condition holds or the real-time limit passes.
  bool runUntil(const std::function<bool()>& done, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      engine->runFrame(1.0f / 60.0f);
    }
    return true;
  }
  // Starts the routine and runs frames until it has finished.
  bool run(Routine routine, double seconds = 10) {
    RoutineHandle h = caller->startRoutine(std::move(routine));
    return runUntil([&] { return !engine->routines().isRunning(h); }, seconds);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame(1.0f / 60.0f);
  }
  bool logged(std::string_view text) const { return capture->contains(text); }
  // The level of the first line that contains the text.
  std::optional<LogLevel> levelOf(std::string_view text) const {
    for (const auto& e : capture->entries()) {
      if (e.text.find(text) != std::string::npos) return e.level;
    }
    return std::nullopt;
  }

  std::filesystem::path dir;
  // Frames go on while a file is written, as in a window (set before startEngine).
  bool writesAsInAWindow = false;
  CountingSettings settings;
  std::unique_ptr<Engine> engine;
  std::unique_ptr<LogCapture> capture;
  HttpSystem* http = nullptr;
  ScoreServerLink* link = nullptr;
  PlayerAndSettings* board = nullptr;
  Caller* caller = nullptr;
  WebRequest* web = nullptr;
};

}  // namespace wompel::nettest
