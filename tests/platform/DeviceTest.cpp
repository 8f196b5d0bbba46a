// Device services headless: recorded pages and shares, analytics lines,
// reachability against real sockets on 127.0.0.1, toasts and the screen.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/present/device/DeviceModule.h"

using namespace wompel;
namespace fs = std::filesystem;

namespace {

// Tests that need several engines, or engines with other lifetimes, build their own and leave this
// one without a device.
struct DeviceFixture : ::testing::Test {
  Engine engine{EngineOptions{}};
  void SetUp() override { engine.log().setEchoToStderr(false); }
  Device& device(DeviceOptions o = {}) { return installDevice(engine, o); }
};

// Returns a path that does not exist yet: leftovers are deleted and nothing is created, so a
// caller may use it as a folder or as a file. The process id keeps test processes running at the
// same time apart; within one process, a repeated name deletes the earlier content.
fs::path freshDir(const char* name) {
  fs::path d = fs::temp_directory_path() / ("wompel-device-" + std::string(name) + "-" + std::to_string(getpid()));
  fs::remove_all(d);
  return d;
}

// A TCP socket bound to a free port on 127.0.0.1.
int loopbackSocket(int& port) {
  // The caller owns the returned descriptor. The socket is bound but not listening; a connection
  // needs listen() first.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  // sin_port stays 0 from the initialiser, which asks the kernel to pick a free port; getsockname
  // below reads back which one it chose.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// A tiny HTTP server on 127.0.0.1 that answers every request with 404.
class LocalListener {
public:
  LocalListener() {
    // Binding and listening happen before the thread starts, so a client connecting right after
    // construction waits in the backlog instead of being refused.
    fd_ = loopbackSocket(port_);
    listen(fd_, 8);
    thread_ = std::thread([this] {
      while (!stop_) {
        int c = accept(fd_, nullptr, nullptr);
        // accept fails once the destructor has shut the socket down, which is how a blocked thread
        // leaves the loop.
        if (c < 0) break;
        char buf[2048];
        (void)!read(c, buf, sizeof buf);
        // The zero length and the close header tell the client that the reply is complete. The
        // write sends one byte less than sizeof, leaving out the string's terminating zero.
        const char reply[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!write(c, reply, sizeof reply - 1);
        close(c);
      }
    });
  }
  ~LocalListener() {
    // The flag goes first, so a thread busy with a reply stops at its next loop test; the shutdown
    // then wakes one blocked in accept. Without these steps join would wait forever.
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
  int fd_ = -1, port_ = 0;
  // Atomic because the destructor sets it while the server thread reads it.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A port on 127.0.0.1 where nobody listens.
int closedPort() {
  // The socket never listens and is closed at once, so connecting to its port is refused quickly
  // instead of running into a timeout.
  int port = 0;
  close(loopbackSocket(port));
  return port;
}

}  // namespace

TEST_F(DeviceFixture, OpenUrlAcceptsOnlyWebAndMailAddresses) {
  Device& d = device();
  struct Case {
    const char* url;
    bool ok;
  };
  const Case cases[] = {
      {"https://wompelcar.example.org/impressum", true},
      {"HTTP://example.org", true},
      {"mailto:team@example.org", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"https://", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--flag", false},
      {"", false},
      {"/usr/bin/xterm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(d.openUrl(c.url), c.ok) << c.url;
  int opened = 0;
  // Refused addresses are recorded as actions too, so the kinds are counted rather than the list's
  // size. The last case is a refused one, which is why the final entry is RefusedUrl.
  for (auto& a : d.actions()) opened += a.kind == DeviceAction::Kind::OpenUrl;
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(d.actions().back().kind, DeviceAction::Kind::RefusedUrl);
}

TEST_F(DeviceFixture, ShareCopiesTheTextAndOpensAnEncodedMailOrWebUrl) {
  Device& d = device();
  const std::string text = "Kannst du meinen Highscore von 350 Punkten knacken? Bier & Spaß! https://store.example/app?id=1";
  ShareOutcome mail = d.share({"Valdoreck WompelCar", "", text, "", true});
  EXPECT_TRUE(mail.copiedToClipboard);
  EXPECT_EQ(d.clipboard(), text);
  // rfind with position 0 only matches at the start, making this a prefix test.
  EXPECT_EQ(mail.openedUrl.rfind("mailto:?subject=Valdoreck%20WompelCar&body=Kannst%20du%20", 0), 0u) << mail.openedUrl;
  // The encoding works on UTF-8 bytes: ß is the two bytes C3 9F and becomes %C3%9F.
  EXPECT_NE(mail.openedUrl.find("Bier%20%26%20Spa%C3%9F%21"), std::string::npos) << mail.openedUrl;
  EXPECT_NE(mail.openedUrl.find("https%3A%2F%2Fstore.example%2Fapp%3Fid%3D1"), std::string::npos);

  EXPECT_EQ(d.share({"s", "t", text, "com.whatsapp"}).openedUrl.rfind("https://wa.me/?text=Kannst%20du", 0), 0u);
  // This target receives only the link found inside the text, while the full text is left to the
  // clipboard.
  EXPECT_EQ(d.share({"s", "t", text, "com.facebook.orca"}).openedUrl,
            "https://www.facebook.com/sharer/sharer.php?u=https%3A%2F%2Fstore.example%2Fapp%3Fid%3D1");
  ShareOutcome discord = d.share({"s", "t", "Hallo", "com.discord"});
  EXPECT_TRUE(discord.openedUrl.empty());
  EXPECT_EQ(d.clipboard(), "Hallo");
}

TEST_F(DeviceFixture, AnalyticsEventsAppendOneJsonLineEach) {
  fs::path dir = freshDir("analytics");
  {
    // The first engine is gone before the second device opens the same folder, so finding its line
    // later shows that a new run appends instead of overwriting.
    Engine first{EngineOptions{}};
    first.log().setEchoToStderr(false);
    installDevice(first, {.dataDir = dir.string()}).trackEvent("started Brauerei");
  }
  Device& d = device({.dataDir = dir.string()});
  d.trackEvent("opened share");
  // The quotes and the line break must be escaped in the file: a raw line break would split the
  // record, and parsing its halves would throw.
  d.trackEvent("finished Saarbrücken \"quoted\"\n");
  std::ifstream in(dir / "analytics.jsonl");
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["event"], "started Brauerei");
  EXPECT_EQ(lines[2]["event"], "finished Saarbrücken \"quoted\"\n");
  EXPECT_EQ(lines[1]["time"].get<std::string>().size(), 20u);  // 2024-05-01T12:00:00Z
  fs::remove_all(dir);
}

TEST_F(DeviceFixture, AnalyticsToAnUnwritablePlaceWarnsOnceAndKeepsGoing) {
  fs::path file = freshDir("blocked");
  std::ofstream(file.string()) << "a file where the folder should be";
  // Attached before the device is installed, so a warning raised during installation would be
  // counted as well.
  LogCapture capture(engine.log());
  // The parent of this folder is a regular file, so the folder cannot be created.
  Device& d = device({.dataDir = (file / "sub").string()});
  d.trackEvent("a");
  d.trackEvent("b");
  EXPECT_EQ(capture.count("cannot append to the analytics file"), 1);
  // Events stay in the in-memory list even when the file cannot be written.
  EXPECT_EQ(d.trackedEvents().size(), 2u);
  fs::remove(file);
}

TEST_F(DeviceFixture, ReachabilityFollowsTheOfflineSwitchAndTheServer) {
  {
    Engine e{EngineOptions{}};
    EXPECT_TRUE(installDevice(e, {}).internetReachable()) << "embedded server";
  }
  {
    Engine e{EngineOptions{}};
    EXPECT_FALSE(installDevice(e, {.offline = true}).internetReachable());
  }
  {
    // The listener is really running, so only the offline switch can explain the negative answer.
    LocalListener server;
    Engine e{EngineOptions{}};
    EXPECT_FALSE(installDevice(e, {.serverUrl = server.url(), .offline = true}).internetReachable())
        << "offline wins";
  }
}

TEST_F(DeviceFixture, ReachabilityProbesARealListener) {
  {
    LocalListener server;
    Engine e{EngineOptions{}};
    // Any HTTP reply counts as reachable, even the 404 this server sends.
    EXPECT_TRUE(installDevice(e, {.serverUrl = server.url(), .probeTimeoutSeconds = 2}).internetReachable());
  }
  Engine e{EngineOptions{}};
  std::string closed = "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
  Device& d = installDevice(e, {.serverUrl = closed, .probeTimeoutSeconds = 2});
  EXPECT_FALSE(d.internetReachable());
  EXPECT_FALSE(d.internetReachable()) << "cached";
}

TEST_F(DeviceFixture, ToastLastsThreeRealSecondsAndIsReplaced) {
  Device& d = device();
  d.showToast("Suche Gegner...");
  // Game time stands still from here, so the toast can only expire by unscaled time.
  engine.time().setTimeScale(0);
  engine.headlessRun(250, 0.01f);
  ASSERT_TRUE(d.currentToast());
  d.showToast("Wir suchen noch einen Gegner!");
  // 2.5 s passed before the replacement and 2.5 s pass after it. The toast is still up 5 s after
  // the first one, so replacing it restarted the three seconds.
  engine.headlessRun(250, 0.01f);
  ASSERT_TRUE(d.currentToast());
  EXPECT_EQ(d.currentToast()->text, "Wir suchen noch einen Gegner!");
  // Another 0.6 s brings the second toast to 3.1 s, just past its limit.
  engine.headlessRun(60, 0.01f);
  EXPECT_FALSE(d.currentToast());
  d.showToast("x");
  d.cancelToast();
  EXPECT_FALSE(d.currentToast());
}

TEST_F(DeviceFixture, ScreenSizeAndFullScreenGoToTheWindowWhenThereIsOne) {
  // These sizes apply until a size source is set, which then takes precedence.
  Device& d = device({.screenWidth = 2048, .screenHeight = 1536});
  EXPECT_EQ(d.screenWidth(), 2048);
  EXPECT_EQ(d.screenHeight(), 1536);
  bool asked = false;
  d.setScreenSizeSource([] { return std::pair{1920, 1080}; });
  d.setFullScreenHandler([&](bool on) { asked = on; });
  EXPECT_EQ(d.screenWidth(), 1920);
  d.requestFullScreen();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(d.fullScreenRequested());
  // A desktop has no keyboard on the screen: a focused field shows none.
  d.setOnScreenKeyboardVisible(true);
  EXPECT_FALSE(d.onScreenKeyboardVisible());
  d.setHasOnScreenKeyboard(true);
  // The earlier request was dropped, not remembered, so the keyboard is asked for again.
  d.setOnScreenKeyboardVisible(true);
  EXPECT_TRUE(d.onScreenKeyboardVisible());
}
