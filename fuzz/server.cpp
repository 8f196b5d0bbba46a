// The score server's routes, driven over HTTP on 127.0.0.1 (the routes live
// inside the server; there is no way in without a socket). The first byte
// picks the route; the rest, cut at NUL bytes, is the body (or, for a GET, the
// header the route reads) and then the X-Player-Secret header. "$N" stands
// for the last nickname the server handed out and a secret of "$S" for its
// secret, so a run can reach the routes that need a registered player.
// Every request gets a reply that is not a server fault (no 500, nothing
// logged as an internal error) and, apart from a registration, is JSON.
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "server/ScoreServer.h"

using namespace wompel;

namespace {

const std::string kToken = "fuzz";

struct Route {
  const char* path;
  bool post;
  const char* header;  // GET: the header the route reads
};
const Route kRoutes[] = {
    {"/api/v2/nickname", true, nullptr},
    {"/api/v2/nickname/wompelcar/change", true, nullptr},
    {"/api/v2/highscore/wompelcar/money/update", true, nullptr},
    {"/api/v2/highscore/wompelcar", true, nullptr},
    {"/api/v2/highscore/wompelcar/money/ranking", false, "nickname"},
    {"/api/v2/highscore/wompelcar/money", false, "nickname"},
    {"/api/v2/highscore/wompelcar/ghost", false, "level"},
};

struct Harness {
  server::ScoreServer server;
  std::unique_ptr<httplib::Client> client;
  int port = 0;
  std::mutex logMutex;
  std::string fault;  // first log line that reports a server fault
  std::string nickname = "fuzz#1";
  std::string secret;
  std::string previous = "(none)";  // the request before, for a reply that belongs to it

  Harness() {
    server::ServerOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.dbPath = (fuzz::scratchDir() / "scores.db").string();
    o.apiToken = kToken;
    o.threads = 2;
    o.log = [this](std::string_view line) {
      if (line.find("internal error") == std::string_view::npos &&
          line.find("unhandled exception") == std::string_view::npos)
        return;
      std::lock_guard lock(logMutex);
      if (fault.empty()) fault = line;
    };
    port = server.start(o);
    connect();
  }

  // A new client, so nothing of an old connection is left.
  void connect() {
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(10, 0);
  }
};

Harness& harness() {
  static Harness* h = new Harness;  // lives for the whole run
  return *h;
}

std::string replaced(std::string text, std::string_view from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A header value the client can send at all.
std::string headerValue(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Harness& h = harness();
  const Route& route = kRoutes[data[0] % std::size(kRoutes)];
  std::vector<std::string> parts = fuzz::splitAtNul(fuzz::asText(data + 1, size - 1));
  const std::string payload = replaced(parts[0], "$N", h.nickname);

  httplib::Headers headers;
  if (parts.size() > 1) {
    headers.emplace("X-Player-Secret", parts[1] == "$S" ? h.secret : headerValue(parts[1]));
  }
  if (!route.post) {
    headers.emplace("apitoken", kToken);
    headers.emplace(route.header, headerValue(payload));
  }
  auto send = [&] {
    return route.post ? h.client->Post(route.path, headers, payload, "application/json")
                      : h.client->Get(route.path, headers);
  };
  httplib::Result res = send();
  const bool retried = !res;
  if (!res) {
    // The server closes a kept-alive connection after 2 s idle; a request sent
    // into that moment gets no reply. Once more on a fresh connection.
    h.connect();
    res = send();
  }
  if (!res) fuzz::fail("no reply: " + httplib::to_string(res.error()));
  {
    std::lock_guard lock(h.logMutex);
    if (!h.fault.empty()) fuzz::fail("server fault: " + h.fault);
  }
  if (res->status >= 500 && res->status != 503) {
    fuzz::fail("status " + std::to_string(res->status) + ": " + res->body);
  }
  const bool registration = route.post && route.path == kRoutes[0].path;
  if (registration && res->status == 200) {
    h.nickname = res->body;
    h.secret = res->get_header_value("X-Player-Secret");
  } else if (nlohmann::json::parse(res->body, nullptr, false).is_discarded()) {
    fuzz::fail("reply is not JSON: " + res->body + "\n(status " + std::to_string(res->status) + " for " +
               route.path + "; the request before: " + h.previous + ")");
  }
  h.previous = std::string(route.path) + " -> " + std::to_string(res->status) + (retried ? " (sent twice)" : "");
  return 0;
}
