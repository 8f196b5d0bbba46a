#pragma once
// Where the score server is and who we are to it: the base URL and API token
// the app fills in from its configuration, and the player secrets the server
// hands out on registration. Lives in the engine as a system, so every
// WebRequest of every scene finds it without a global.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/SendQueue.h"
#include "platform/EngineSystem.h"
#include "platform/UserFolders.h"

namespace wompel {

struct ScoreServerSettings {
  std::string baseUrl;   // ends in "/api/v2/"
  std::string apiToken;  // secret: never logged
  // The player secrets file; empty keeps them in memory only (tests).
  std::filesystem::path secretsFile;
  // The send queue's file; empty keeps the queue in memory only (tests).
  std::filesystem::path queueFile;
  // Waits between tries while the server does not answer: doubling from the
  // first, never longer than the last.
  double firstRetrySeconds = 2;
  double maxRetrySeconds = 300;
  // Called once before the first request goes out: a server still starting
  // (the embedded one starts beside the first frames) is waited for there.
  std::function<void()> beforeFirstRequest;
};

// What became of one write handed to ScoreServerLink::submit.
struct WriteDelivery {
  enum class Outcome { Pending, Sent, Refused, Queued };
  Outcome outcome = Outcome::Pending;
  long status = 0;    // HTTP status of the answer, 0 without one
  std::string reply;  // the reply text (Sent, Refused)
  std::string reason; // why it was refused or queued, for the log
  bool done() const { return outcome != Outcome::Pending; }
};

// Full nickname -> secret, kept in a file of mode 0600. Secrets never reach the log.
class PlayerSecrets {
public:
  static constexpr const char* kFileName = "player-secrets.json";

  explicit PlayerSecrets(std::filesystem::path file = {}, WarningSink warn = {});

  // Empty when none is known.
  std::string get(std::string_view nickname) const;
  // Keeps it when it looks like a secret (1 to 512 visible ASCII characters);
  // false, and nothing kept, otherwise.
  bool set(const std::string& nickname, const std::string& secret);
  static bool plausible(std::string_view secret);
  // After a rename the server keeps the player's secret; so do we.
  void move(const std::string& from, const std::string& to);
  size_t size() const { return secrets_.size(); }

private:
  void load();
  void save();

  std::filesystem::path file_;
  WarningSink warn_;
  std::map<std::string, std::string, std::less<>> secrets_;
};

class HttpRequest;
struct ScoreRequest;

// Also the sender of the writes (money, highscore, level score): each goes
// into the send queue first (and is sent once the queue file holding it is on
// disk) and leaves it once the server has answered, so a
// write that meets a server that is away, or a game that quits, is sent again
// later, in this run or the next, in the order it was made.
class ScoreServerLink : public EngineSystem {
public:
  // The send queue's file goes through `writer` (the engine's); without one
  // the queue makes its own.
  explicit ScoreServerLink(ScoreServerSettings settings, WarningSink warn = {},
                           std::shared_ptr<BackgroundFileWriter> writer = {});
  ~ScoreServerLink() override;

  const ScoreServerSettings& settings() const { return settings_; }
  PlayerSecrets& secrets() { return secrets_; }
  SendQueue& queue() { return queue_; }

  // Sends one request to the server at `baseUrl` with the player's secret
  // (when known) through the engine's HTTP client.
  std::shared_ptr<HttpRequest> send(Engine& engine, const std::string& baseUrl, ScoreRequest request,
                                    const std::string& player);

  // Queues the write and sends it as soon as the writes before it are
  // through. The delivery tells the outcome of this first try: sent, refused
  // by the server (dropped), or queued for a later try.
  std::shared_ptr<WriteDelivery> submit(QueuedWrite write);

  // At quit: waits up to `seconds` for the write in flight (and the ones due
  // behind it), then logs what stays queued for the next run.
  void drain(Engine& engine, double seconds);

  void afterUpdate(Engine& engine) override;

private:
  using Clock = std::chrono::steady_clock;
  struct InFlight {
    std::uint64_t id = 0;
    std::shared_ptr<HttpRequest> request;
  };
  void pump(Engine& engine);
  void startNext(Engine& engine);
  void finish(Engine& engine);
  void resolve(std::uint64_t id, WriteDelivery::Outcome outcome, long status, std::string reply,
               std::string reason);
  // Whether the queue file holds the write; waits for it where the engine
  // wants frame counts that do not depend on the disk.
  bool saved(Engine& engine, std::uint64_t id);
  // "Queued" tells the caller the write waits in the file: said once the file holds it.
  void resolveQueued(Engine& engine, std::uint64_t id, std::string reason);
  ScoreRequest requestFor(const QueuedWrite& write) const;

  ScoreServerSettings settings_;
  PlayerSecrets secrets_;
  SendQueue queue_;
  std::optional<InFlight> inFlight_;
  // Deliveries of writes whose first try is still to come.
  std::map<std::uint64_t, std::shared_ptr<WriteDelivery>> waiting_;
  // Writes found queued whose save is still on its way to the disk, with the reason.
  std::map<std::uint64_t, std::string> queuedOnceSaved_;
  Clock::time_point nextTry_{};
  int failures_ = 0;  // tries in a row without an answer
};

}  // namespace wompel
