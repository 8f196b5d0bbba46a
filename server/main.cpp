// wompelcar-server: the score server as a program. Everything it does lives
// in ScoreServer; this only reads the command line and waits for a signal.

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>

#include <filesystem>

#include "server/RunCheck.h"
#include "server/LogFile.h"
#include "server/ScoreServer.h"
#include "server/StoreCopy.h"
#include "server/StoreFactory.h"
#include "server/WebGame.h"
#include "verify/RunVerification.h"
#include "version/Version.h"

namespace {

// Printed to stdout with exit status 0 for --help, and to stderr with status 2 for an unknown
// option or an option whose value is missing. The defaults named here are text only: the ones kept
// in this program are set in main (the log size, the worker count, the asset folder), so a change
// there needs the same change here.
const char* const kUsage =
    "usage: wompelcar-server [--host 127.0.0.1] [--port 8080] [--db scores.db]\n"
    "                        [--api-token-file FILE] [--tls-cert FILE --tls-key FILE]\n"
    "                        [--threads N] [--public-readers N] [--io-threads N]\n"
    "                        [--rate-limit PER_SECOND]\n"
    "                        [--rate-burst N] [--rate-limit-loopback] [--log FILE]\n"
    "                        [--log-max-mb N] [--access-log-every N]\n"
    "                        [--max-connections N] [--max-connections-per-address N]\n"
    "                        [--level-data DIR] [--no-run-checks] [--assets DIR]\n"
    "                        [--verify-workers N] [--no-verify] [--web-game DIR]\n"
    "                        [--version]\n"
    "       wompelcar-server --copy-db FROM TO\n"
    "The API token is read from --api-token-file (first line) or from the\n"
    "environment variable WOMPEL_API_TOKEN. --port 0 picks a free port.\n"
    "--level-data names the folder of levels.json and the bot runs (default: the\n"
    "game's assets/ghosts); --no-run-checks stores level scores unchecked (tests only).\n"
    "Level scores that carry their race's inputs are run again on the game's engine\n"
    "with the level scenes of --assets (default: the folder above --level-data) by\n"
    "--verify-workers threads (default: one per core); --no-verify keeps the\n"
    "plausibility checks only.\n"
    "--web-game names the folder of the game built for the browser, served at\n"
    "/spielen/ (default: the installed one, if any).\n"
    "--db takes a SQLite file or a PostgreSQL URI (postgresql://user@host/dbname).\n"
    "--copy-db copies every player and level score from FROM into the empty database\n"
    "TO (either kind, each a file or a URI), checks the copy and exits.\n"
    "--log-max-mb: past this size (default 100, 0: none) the log moves to FILE.1\n"
    "and a new one starts; --access-log-every N logs one request in N (default 1,\n"
    "0: none); refused requests, server errors and problems are always logged.\n"
    "SIGHUP reopens the --log file and reads the TLS certificate and key again;\n"
    "SIGTERM or SIGINT finishes the requests in flight and stops.\n";

// A server without the game's level scenes: nothing can be run again.
class UnverifyingVerifier final : public wompel::server::RunVerifier {
 public:
  // Ignores the level and the inputs and gives each run the same verdict, so a run can neither
  // pass nor fail here. It keeps no state, so calls from several threads cannot disturb each
  // other.
  wompel::server::RunVerdict verify(const wompel::server::LevelFacts&, std::string_view, std::string_view,
                                    std::int64_t) override {
    return wompel::server::RunVerdict::unverified("this server has no level scenes to run races in");
  }
};

// Takes the first line only and strips CR, blanks and tabs from its end, so a file with Windows
// line ends gives the same token as one without. Blanks at the start stay part of the token. An
// unreadable or empty file returns false; a blank first line returns true with an empty token,
// which main then refuses.
bool readTokenFile(const std::string& path, std::string& token) {
  std::ifstream in(path);
  if (!in || !std::getline(in, token)) return false;
  while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t')) {
    token.pop_back();
  }
  return true;
}

// Accepts the text only if std::stod uses all of it: "80x" stops after 2 of 3 characters and
// fails, while "1e3" passes as 1000. Empty text and values too large for a double make stod throw,
// which also ends as false. Whole numbers and ranges are left to the caller.
bool parseNumber(const std::string& text, double& out) {
  try {
    std::size_t used = 0;
    out = std::stod(text, &used);
    // "nan" and "inf" read as numbers too; no option means them, and a NaN
    // passes every range check and then turns into an arbitrary thread count.
    return used == text.size() && std::isfinite(out);
  } catch (const std::exception&) {
    return false;
  }
}

// Exit status 0 when the copy is complete and checked, 1 otherwise.
int copyDatabase(const std::string& from, const std::string& to) {
  using namespace wompel::server;
  try {
    // A missing source file is reported before openStore is called for either side. A PostgreSQL
    // URI is no path, so it skips this test.
    if (!isPostgresUri(from) && !std::ifstream(from)) {
      throw StoreError("cannot open database " + from + ": no such file");
    }
    // The source is opened first: if that throws, the target has not been touched.
    auto source = openStore(from, 2);
    auto target = openStore(to, 2);
    // describeDatabase gives the text to print instead of the raw arguments, because a URI can
    // hold a password.
    std::cerr << "wompelcar-server: copying " << describeDatabase(from) << " to " << describeDatabase(to) << "\n";
    copyStore(*source, *target, [](std::string_view line) { std::cerr << "wompelcar-server: " << line << "\n"; });
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "wompelcar-server: copy failed: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

// Runs in a fixed order: read the options, settle the token, block the signals, open the log,
// choose the verifier, start the server, then wait for signals until one ends it. Returns 0 after
// a normal stop, a finished copy, --help or --version; 1 when the server cannot start or a copy
// fails; 2 when the command line, the token, the log file or the --assets folder is unusable.
int main(int argc, char** argv) {
  wompel::server::ServerOptions options;
  std::string tokenFile;
  std::string logPath;
  // Tells an empty folder given on purpose from no option at all: with --web-game "" the installed
  // game is not looked up.
  bool webGameGiven = false;
  std::string assetDir;
  bool assetsGiven = false;
  unsigned verifyWorkers = 0;
  bool verify = true;
  // 100 MiB, which is 104857600 bytes.
  std::uint64_t logMaxBytes = 100u << 20;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. Whatever follows is taken, even a text starting with dashes.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        std::cerr << "wompelcar-server: " << arg << " needs a value\n" << kUsage;
        std::exit(2);
      }
      out = argv[++i];
    };
    // Exits on text that is no finite number, so the range checks below never see a NaN, which
    // would pass them all.
    auto number = [&](double& out) {
      std::string text;
      value(text);
      if (!parseNumber(text, out)) {
        std::cerr << "wompelcar-server: " << arg << " expects a number, got '" << text << "'\n";
        std::exit(2);
      }
    };
    double n = 0;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << wompel::versionLine("wompelcar-server") << "\n";
      return 0;
    } else if (arg == "--host") {
      value(options.host);
    } else if (arg == "--port") {
      number(n);
      // The range is tested first because casting a double that does not fit an int is undefined.
      // The last test refuses fractions: 80.5 casts to 80, which differs.
      if (n < 0 || n > 65535 || n != static_cast<int>(n)) {
        std::cerr << "wompelcar-server: --port must be 0 to 65535\n";
        return 2;
      }
      options.port = static_cast<int>(n);
    } else if (arg == "--copy-db") {
      // The copy runs as soon as this option is met: options after TO are not read, and neither a
      // token nor the signal setup is needed.
      std::string from, to;
      value(from);
      value(to);
      return copyDatabase(from, to);
    } else if (arg == "--db") {
      value(options.dbPath);
    } else if (arg == "--api-token-file") {
      value(tokenFile);
    } else if (arg == "--tls-cert") {
      value(options.tlsCert);
    } else if (arg == "--tls-key") {
      value(options.tlsKey);
    } else if (arg == "--threads") {
      number(n);
      if (n < 1 || n > 256) {
        std::cerr << "wompelcar-server: --threads must be 1 to 256\n";
        return 2;
      }
      options.threads = static_cast<int>(n);
    } else if (arg == "--public-readers") {
      number(n);
      if (n < 1 || n > 256 || n != static_cast<int>(n)) {
        std::cerr << "wompelcar-server: --public-readers must be 1 to 256\n";
        return 2;
      }
      options.publicReaders = static_cast<int>(n);
    } else if (arg == "--io-threads") {
      number(n);
      if (n < 1 || n > 64 || n != static_cast<int>(n)) {
        std::cerr << "wompelcar-server: --io-threads must be 1 to 64\n";
        return 2;
      }
      options.ioThreads = static_cast<int>(n);
    } else if (arg == "--max-connections" || arg == "--max-connections-per-address") {
      number(n);
      // The upper bound also keeps the cast to long in range, since the tests run from left to
      // right.
      if (n < 1 || n > 1e7 || n != static_cast<double>(static_cast<long>(n))) {
        std::cerr << "wompelcar-server: " << arg << " must be a whole number from 1 to 10000000\n";
        return 2;
      }
      (arg == "--max-connections" ? options.maxConnections : options.maxConnectionsPerAddress) =
          static_cast<std::size_t>(n);
    } else if (arg == "--log") {
      value(logPath);
    } else if (arg == "--log-max-mb") {
      number(n);
      if (n < 0 || n > 1e6) {
        std::cerr << "wompelcar-server: --log-max-mb must be 0 (no bound) to 1000000\n";
        return 2;
      }
      // Fractions are allowed here: 0.5 becomes 524288 bytes. 0 stays 0, which stands for no
      // bound.
      logMaxBytes = static_cast<std::uint64_t>(n * 1024 * 1024);
    } else if (arg == "--access-log-every") {
      number(n);
      if (n < 0 || n > 1e9 || n != static_cast<double>(static_cast<long>(n))) {
        std::cerr << "wompelcar-server: --access-log-every must be a whole number (0: no request lines)\n";
        return 2;
      }
      options.accessLogEvery = static_cast<std::uint64_t>(n);
    } else if (arg == "--rate-limit") {
      number(options.ratePerSecond);
    } else if (arg == "--rate-burst") {
      number(options.rateBurst);
    } else if (arg == "--rate-limit-loopback") {
      options.limitLoopback = true;
    } else if (arg == "--level-data") {
      value(options.levelDataDir);
    } else if (arg == "--web-game") {
      value(options.webGameDir);
      webGameGiven = true;
    } else if (arg == "--no-run-checks") {
      options.checkRuns = false;
    } else if (arg == "--assets") {
      value(assetDir);
      assetsGiven = true;
    } else if (arg == "--verify-workers") {
      number(n);
      if (n < 0 || n > 256 || n != std::floor(n)) {
        std::cerr << "wompelcar-server: --verify-workers must be 0 to 256\n";
        return 2;
      }
      // 0 is also the starting value, so giving 0 is the same as leaving the option out.
      verifyWorkers = static_cast<unsigned>(n);
    } else if (arg == "--no-verify") {
      verify = false;
    } else {
      std::cerr << "wompelcar-server: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
  }

  // A token file takes precedence: once one is named, the environment variable is not looked at,
  // even if the file's first line is blank.
  if (!tokenFile.empty()) {
    if (!readTokenFile(tokenFile, options.apiToken)) {
      std::cerr << "wompelcar-server: cannot read the API token from " << tokenFile << "\n";
      return 2;
    }
  } else if (const char* env = std::getenv("WOMPEL_API_TOKEN")) {
    options.apiToken = env;
  }
  if (options.apiToken.empty()) {
    std::cerr << "wompelcar-server: no API token set. Put the token the game sends into the\n"
                 "environment (export WOMPEL_API_TOKEN=...) or into a file given with\n"
                 "--api-token-file FILE (first line).\n";
    return 2;
  }
  // The two texts differ when describeDatabase has hidden something, which is taken to be a
  // password. This only warns; the start goes on.
  if (wompel::server::describeDatabase(options.dbPath) != options.dbPath) {
    std::cerr << "wompelcar-server: warning: the --db URI holds a password, which every user of this machine\n"
                 "can read in the process list; use a password file instead (PGPASSFILE, see docs/server-operations.md)\n";
  }

  // Signals are taken by sigwait below; block them before any thread starts
  // so none of the server's threads is interrupted by them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // New threads inherit the signal mask of the thread that creates them, so blocking here covers
  // every thread started later.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Without this, writing to a connection the client has closed could end the whole process;
  // ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);

  // After the signals are blocked: its flushing thread must not take them either.
  wompel::server::LogFile logFile;
  if (!logPath.empty()) {
    if (!logFile.open(logPath, logMaxBytes)) {
      std::cerr << "wompelcar-server: cannot open the log file " << logPath << "\n";
      return 2;
    }
    options.log = [&logFile](std::string_view line) { logFile.write(line); };
  }

  if (!webGameGiven) options.webGameDir = wompel::server::WebGame::installedDir();
  if (verify) {
    // The game's assets: the level scenes the races are run again in.
    if (assetDir.empty()) {
      // The scenes are looked for beside the level data: for a level data folder assets/ghosts the
      // parent is assets, and the test below looks for assets/scenes.
      const std::string ghosts = options.levelDataDir.empty() ? wompel::server::LevelData::defaultDir() : options.levelDataDir;
      assetDir = std::filesystem::path(ghosts).parent_path().string();
    }
    if (std::filesystem::is_directory(std::filesystem::path(assetDir) / "scenes")) {
      options.verifier = std::make_shared<wompel::EngineRunVerifier>(assetDir, verifyWorkers);
    } else if (assetsGiven) {
      // A folder named on purpose must hold the scenes, so this stops the start; a folder that was
      // only derived leads to the warning below.
      std::cerr << "wompelcar-server: no level scenes in " << assetDir << "/scenes\n";
      return 2;
    } else {
      // Without the scenes no race can be run again: every run is kept as
      // unverified (never handed out), rather than trusted unchecked.
      std::cerr << "wompelcar-server: warning: no level scenes in " << assetDir
                << "/scenes (the game's data, or --assets DIR): level scores are kept unverified\n";
      options.verifier = std::make_shared<UnverifyingVerifier>();
    }
  }

  wompel::server::ScoreServer server;
  int port = 0;
  try {
    // The port comes from the return value because options.port holds only what was asked for,
    // which may be 0.
    port = server.start(options);
  } catch (const std::exception& e) {
    std::cerr << "wompelcar-server: " << e.what() << "\n";
    return 1;
  }
  // The first line on stdout names the port, so scripts can use --port 0.
  std::cout << "listening on " << (options.tlsCert.empty() ? "http" : "https") << "://" << options.host
            << ":" << port << std::endl;

  // Sends main's own messages to the log file when there is one, else to stderr.
  const auto note = [&](const std::string& line) {
    if (logPath.empty()) {
      std::cerr << "wompelcar-server: " << line << "\n";
    } else {
      logFile.write(line);
    }
  };
  if (options.webGameDir.empty()) {
    note("no web game served: no --web-game folder given and none installed; /spielen answers 404");
  }
  int sig = 0;
  // Each SIGHUP runs the body and waits again; SIGINT or SIGTERM ends the loop. sigwait can take
  // these signals only because they were blocked above.
  while (sigwait(&signals, &sig) == 0 && sig == SIGHUP) {
    if (!logPath.empty() && !logFile.reopen()) {
      // Goes to stderr rather than through note, as the log file is the very thing that failed.
      std::cerr << "wompelcar-server: cannot reopen the log file " << logPath << "; writing on to the old one\n";
    }
    // A certificate that cannot be read must not end a running server, so the exception is caught
    // here and the loop goes on to the next signal.
    try {
      server.reloadTls();
      note(std::string("SIGHUP: log reopened") + (options.tlsCert.empty() ? "" : ", TLS certificate read again"));
    } catch (const std::exception& e) {
      note(std::string("SIGHUP: ") + e.what() + "; the old certificate stays in use");
    }
  }
  note(std::string(sig == SIGINT ? "SIGINT" : "SIGTERM") + ", shutting down");
  server.stop();
  return 0;
}
