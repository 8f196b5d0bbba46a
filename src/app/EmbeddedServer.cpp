#include "app/EmbeddedServer.h"

#include <exception>

#include "app/Config.h"
#include "net/ScoreServerLink.h"
#include "net/protocol/ScoreRequests.h"
#include "platform/Engine.h"
#include "platform/Resources.h"
#include "platform/http/HttpClient.h"
#ifdef WOMPEL_EMBEDDED_SERVER
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "server/ScoreServer.h"
#else
namespace wompel::server {
class ScoreServer {};  // none in the browser build
}  // namespace wompel::server
#endif

namespace wompel {

namespace {
#ifdef WOMPEL_EMBEDDED_SERVER
// A port on 127.0.0.1 nothing listens on now (0 when none can be had): the
// link's address is known before the server starting beside the first frames listens.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}
#endif

EmbeddedServer::VerifierFactory& verifierFactory() {
  static EmbeddedServer::VerifierFactory factory;
  return factory;
}
}  // namespace

void EmbeddedServer::setVerifierFactory(VerifierFactory factory) { verifierFactory() = std::move(factory); }

EmbeddedServer::EmbeddedServer() = default;
EmbeddedServer::~EmbeddedServer() {
  awaitStart();
#ifdef WOMPEL_EMBEDDED_SERVER
  if (!server_) return;
  // The server's stop closes idle connections itself; closing ours first
  // keeps a request of the last frame from meeting a closing connection.
  if (http_) http_->closeConnections();
  server_->stop();
#endif
}

void EmbeddedServer::awaitStart() {
  if (starting_.valid()) starting_.get();
}

#ifdef WOMPEL_EMBEDDED_SERVER
bool EmbeddedServer::running() {
  awaitStart();
  return server_ && server_->running();
}

int EmbeddedServer::port() {
  awaitStart();
  return server_ ? server_->port() : 0;
}
#else
bool EmbeddedServer::running() { return false; }
int EmbeddedServer::port() { return 0; }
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
    o.port = freeLoopbackPort();
    self->server_ = std::make_unique<server::ScoreServer>();
    // The first request waits for the start; until then nothing is asked of the server.
    EmbeddedServer* me = self.get();
    self->starting_ = std::async(std::launch::async, [me, o, &log] {
      try {
        const int port = me->server_->start(o);
        log.info("Score server: embedded on 127.0.0.1:" + std::to_string(port) +
                 " (lists in the browser: http://127.0.0.1:" + std::to_string(port) + "/)");
      } catch (const std::exception& e) {
        log.error(std::string("Score server: the embedded server did not start: ") + e.what());
        me->server_.reset();
      }
    });
    if (o.port > 0) {
      link.baseUrl = "http://127.0.0.1:" + std::to_string(o.port) + std::string(kApiPath);
      link.beforeFirstRequest = [me] { me->awaitStart(); };
    } else {
      me->awaitStart();  // no port to be had: the server's own choice, as it comes
      if (me->server_) link.baseUrl = "http://127.0.0.1:" + std::to_string(me->server_->port()) + std::string(kApiPath);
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
