#pragma once
// Network start-up of the game: the HTTP client, the score server link for the
// runners, and, when no server is configured, the score server itself running
// in-process on 127.0.0.1 with its data in the user data folder.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace wompel {

class Engine;
class HttpSystem;
struct Config;
namespace server {
class ScoreServer;
class RunVerifier;
}

class EmbeddedServer {
public:
  // `headlessFrames`: frames run back to back without sleeping (--frames), so
  // transfers in flight may hold a frame for a few milliseconds.
  static std::unique_ptr<EmbeddedServer> install(Engine& engine, const Config& config,
                                                 const std::filesystem::path& dataDir, bool headlessFrames);
  ~EmbeddedServer();  // stops the embedded server; destroy it before the engine

  // Where the embedded server's re-runs of uploaded races come from: the
  // program sets it (the verifier is a library of its own, src/verify); none
  // keeps the plausibility checks only. Takes the game's asset folder.
  using VerifierFactory = std::function<std::shared_ptr<server::RunVerifier>(const std::string& assetDir)>;
  static void setVerifierFactory(VerifierFactory factory);

  // Both wait for a start still under way.
  bool running();
  int port();

private:
  EmbeddedServer();
  // The server starts on a worker (its database, bot runs and web pages take
  // longer than the first frame); this waits until it has (or has failed).
  void awaitStart();
  std::unique_ptr<server::ScoreServer> server_;
  std::future<void> starting_;
  HttpSystem* http_ = nullptr;  // the engine's, which outlives us
};

}  // namespace wompel
