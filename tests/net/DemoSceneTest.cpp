// The demo_net scene with the app's own network start-up: embedded server on
// 127.0.0.1, registration, score post and ranking, all headless.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "app/Config.h"
#include "app/EmbeddedServer.h"
#include "app/GameAssembly.h"
#include "net/NetDemo.h"
#include "net/NetFixture.h"

namespace wompel::nettest {
namespace {

TEST(DemoNetScene, RegistersPostsAndFetchesTheRanking) {
  auto dir = freshDir();
  MemorySettingsStore settings;
  EngineOptions o;
  // The engine gets only a pointer, so settings is declared before it and is destroyed after it.
  o.settings = &settings;
  Engine engine(o);
  installGame(engine);
  // Attached before the network is installed, so that lines logged during start-up are captured
  // too.
  LogCapture capture(engine.log());
  Config config;
  config.apiToken = kToken;
  auto network = EmbeddedServer::install(engine, config, dir, true);
  ASSERT_TRUE(network->running());

  ASSERT_TRUE(engine.scenes().loadScene("demo_net"));
  int frames = 0;
  // Stops at the first ranking line or after 300 frames, which is 5 seconds of game time. Running
  // out of frames is not reported here but by the expectations below.
  while (frames < 300 && !capture.contains("NetDemo: ranking with")) {
    engine.runFrame(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_TRUE(capture.contains("HiLogCat: user Demo#"));
  EXPECT_TRUE(capture.contains(" Highscore erfolgreich gepostet "));
  EXPECT_TRUE(capture.contains("Filesize (GetHighscoreRange): "));
  EXPECT_TRUE(capture.contains("NetDemo: ranking with 1 players"));
  EXPECT_FALSE(capture.contains("Error While Sending"));
  // The token must not appear in any captured line, whichever part of the game logged it.
  for (const auto& line : capture.lines()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
  network.reset();
  std::filesystem::remove_all(dir);
}

// The same round with the two shipped programs: wompelcar-server on a free
// port, the game headless with the server configured through its environment.
class DemoNetPrograms : public ::testing::Test {
protected:
  static std::string exe(const char* name) { return std::string(WOMPEL_BINARY_DIR) + "/bin/" + name; }
  // Starts the program; its stdout goes to `out` (a pipe when given).
  static pid_t spawn(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env, int* out) {
    int pipeFds[2] = {-1, -1};
    // A failed pipe returns -1 before anything is forked, the same value a failed fork gives, so
    // the caller's check for a pid above 0 covers both.
    if (out && ::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (out) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
      }
      // The child inherits the environment of the test run. These names are cleared before env is
      // applied, so a value set in the developer's shell cannot change which server or folder the
      // program uses.
      for (const char* name : {"WOMPEL_SERVER_URL", "WOMPEL_API_TOKEN", "WOMPEL_OFFLINE", "WOMPEL_DATA_DIR"})
        ::unsetenv(name);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      // execv finds the end of the arguments by this null pointer.
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    // The parent gives up its copy of the write end; while it stayed open, a read would not see
    // end of file even after the child had exited. The read end passes to the caller, who closes
    // it.
    if (out) {
      ::close(pipeFds[1]);
      *out = pipeFds[0];
    }
    return pid;
  }
  static int waitExit(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal has no exit code and yields -1, so a crash also fails a
    // comparison with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(DemoNetPrograms, GameRegistersPostsAndFetchesTheRankingFromTheServerProgram) {
  if (!std::filesystem::exists(exe("wompelcar-server")) || !std::filesystem::exists(exe("wompelcar"))) GTEST_SKIP();
  const auto dir = freshDir();
  int serverOut = -1;
  // Port 0 lets the system pick a free port, which is why the address has to be read from the
  // server's output.
  const pid_t server = spawn(exe("wompelcar-server"), {"--port", "0", "--db", (dir / "scores.db").string()},
                             {{"WOMPEL_API_TOKEN", kToken}}, &serverOut);
  ASSERT_GT(server, 0);
  std::string first;  // "listening on http://127.0.0.1:PORT"
  // Blocks until the server has printed its first line, so the game is not started before the port
  // is known. A server that exits early ends the loop too, through end of file.
  for (char c; ::read(serverOut, &c, 1) == 1 && c != '\n';) first += c;
  ::close(serverOut);
  const auto colon = first.rfind(':');
  ASSERT_NE(colon, std::string::npos) << first;
  const std::string url = "http://127.0.0.1:" + first.substr(colon + 1) + "/api/v2/";

  const auto data = dir / "data";
  // The two SDL drivers let the game run on a machine without a display or sound device.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"WOMPEL_SERVER_URL", url}, {"WOMPEL_API_TOKEN", kToken}, {"SDL_VIDEODRIVER", "offscreen"},
      {"SDL_AUDIODRIVER", "dummy"}};
  const std::vector<std::string> args = {"--headless", "--scene", "demo_net", "--frames", "300",
                                         "--data-dir", data.string(), "--config", (dir / "config.json").string()};
  EXPECT_EQ(waitExit(spawn(exe("wompelcar"), args, env, nullptr)), 0);
  ::kill(server, SIGTERM);
  // Expecting 0 after SIGTERM means the server has to catch the signal and exit by itself; being
  // killed by it would give -1.
  EXPECT_EQ(waitExit(server), 0);

  // Read only after the game has exited, so its log is no longer being written.
  std::ifstream in(data / "wompelcar.log");
  std::stringstream log;
  log << in.rdbuf();
  const std::string text = log.str();
  for (const char* line : {"HiLogCat: user Demo#", "NetDemo: registered as Demo#", "Highscore: {\"nickname\":\"Demo#",
                           " Highscore erfolgreich gepostet ", "Filesize (GetHighscoreRange): ",
                           "NetDemo: ranking with 1 players, Demo#"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  EXPECT_EQ(text.find("Error While Sending"), std::string::npos) << text;
  EXPECT_EQ(text.find("embedded"), std::string::npos) << "the configured server replaces the embedded one";
  EXPECT_EQ(text.find(kToken), std::string::npos);
  // Opens the secrets file the game process left in its data folder: one registration, one stored
  // secret.
  PlayerSecrets secrets(data / PlayerSecrets::kFileName);
  EXPECT_EQ(secrets.size(), 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::nettest
