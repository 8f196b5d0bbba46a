#include "app/EmbeddedServer.h"

#include <exception>

#include "app/Config.h"
#include "net/ScoreServerLink.h"
#include "net/protocol/ScoreRequests.h"
#include "platform/Engine.h"
#include "platform/Resources.h"
#include "platform/http/HttpClient.h"
#ifdef WOMPEL_EMBEDDED_SERVER
#include "server/ScoreServer.h"
#else
namespace wompel::server {
class ScoreServer {};  // none in the browser build
}  // namespace wompel::server
#endif

namespace wompel {

namespace {
EmbeddedServer::VerifierFactory& verifierFactory() {
  static EmbeddedServer::VerifierFactory factory;
  return factory;
}
}  // namespace

void EmbeddedServer::setVerifierFactory(VerifierFactory factory) { verifierFactory() = std::move(factory); }

EmbeddedServer::EmbeddedServer() = default;
EmbeddedServer::~EmbeddedServer() {
#ifdef WOMPEL_EMBEDDED_SERVER
  if (!server_) return;
  // The server's stop closes idle connections itself; closing ours first
  // keeps a request of the last frame from meeting a closing connection.
  if (http_) http_->closeConnections();
  server_->stop();
#endif
}

#ifdef WOMPEL_EMBEDDED_SERVER
bool EmbeddedServer::running() const { return server_ && server_->running(); }
int EmbeddedServer::port() const { return server_ ? server_->port() : 0; }
#else
bool EmbeddedServer::running() const { return false; }
int EmbeddedServer::port() const { return 0; }
#endif

std::unique_ptr<EmbeddedServer> EmbeddedServer::install(Engine& engine, const Config& config,
                                                        const std::filesystem::path& dataDir, bool headlessFrames) {
  std::unique_ptr<EmbeddedServer> self(new EmbeddedServer());
  Log& log = engine.log();
  HttpSettings http;
  http.headlessWaitMillis = headlessFrames ? 5 : 0;
  self->http_ = engine.emplaceSystem<HttpSystem>(log, http);

  ScoreServerSettings link;
  link.apiToken = config.apiToken;
  link.secretsFile = dataDir / PlayerSecrets::kFileName;
  link.queueFile = dataDir / SendQueue::kFileName;
  if (config.offline) {
    log.info("Score server: offline");
  } else if (!config.usesEmbeddedServer()) {
    link.baseUrl = config.serverUrl;
    log.info("Score server: " + link.baseUrl);
  } else {
#ifdef WOMPEL_EMBEDDED_SERVER
    server::ServerOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.dbPath = (dataDir / "scores.db").string();
    o.apiToken = config.apiToken;
    o.threads = 2;
    o.ioThreads = 1;  // one player's game: one event loop is plenty
    // The run checks and bot opponents come from the game's own assets.
    o.levelDataDir = engine.resources().assetDir() + "/ghosts";
    if (verifierFactory()) o.verifier = verifierFactory()(engine.resources().assetDir());
    o.log = [&log](std::string_view line) { log.info("score server: " + std::string(line)); };
    auto s = std::make_unique<server::ScoreServer>();
    try {
      const int port = s->start(o);
      link.baseUrl = "http://127.0.0.1:" + std::to_string(port) + std::string(kApiPath);
      log.info("Score server: embedded on 127.0.0.1:" + std::to_string(port) + " (lists in the browser: http://127.0.0.1:" +
               std::to_string(port) + "/)");
      self->server_ = std::move(s);
    } catch (const std::exception& e) {
      log.error(std::string("Score server: the embedded server did not start: ") + e.what());
    }
#else
    // The browser page has no server of its own: without one configured (the
    // page's config.json) the game plays offline.
    log.info("Score server: none configured, playing offline");
#endif
  }
  engine.emplaceSystem<ScoreServerLink>(std::move(link), [&log](const std::string& line) { log.warn(line); },
                                        engine.fileWriter());
  return self;
}

}  // namespace wompel
