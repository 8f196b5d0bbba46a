#pragma once
// The HTTP/1.1 layer of the score server: event-driven (Boost.Beast over
// Boost.Asio), a few I/O threads for every open connection and a small pool
// of workers for the handler, so a slow or idle client costs a socket and a
// buffer, never a thread.
//
// Framing is strict: a request whose length is ambiguous, whose header
// section is too large or holds bytes no header may hold is refused and its
// connection closed, so nothing of it can be read as a further request.
//
//   struct Api : HttpHandler { ... };
//   Api api;
//   HttpServer http(settings, api);
//   int port = http.start();
//   ...
//   http.stop();  // stops accepting, finishes requests in flight, closes the rest

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wompel::server {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target's path, percent-decoded, without the query
  std::string remote_addr;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order sent
  std::string body;
  std::size_t contentLength = 0;  // announced; known before the body is read

  bool has_header(std::string_view name) const;
  // The first header of that name (case-insensitive), "" when absent.
  std::string get_header_value(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent instead of `body` when set: a reply kept for many clients goes out
  // from where it is kept, without a copy per request.
  std::shared_ptr<const std::string> sharedBody;
  bool close = false;  // end the connection after this reply

  void set_header(std::string name, std::string value);
  void set_content(std::string content, std::string contentType);
  void set_shared_content(std::shared_ptr<const std::string> content, std::string contentType);
  bool has_header(std::string_view name) const;
};

// What the layer asks of the application. screen, refusal and runsInline run
// on the I/O threads and must not block; handle runs on a worker, or on the
// connection's I/O thread when runsInline says so.
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  // From the header section alone, before any body byte is read: a reply
  // that refuses the request, or nothing to go on. The body is read only if
  // it fits `maxBody` and this let the request pass, so a refusal here also
  // bounds what a route reads.
  virtual std::optional<HttpResponse> screen(const HttpRequest& head) = 0;
  virtual HttpResponse handle(HttpRequest& request) = 0;
  // True for a request whose handle() is short and never waits for a lock
  // a write holds (a read): it is then answered on the I/O thread, without
  // the two hand-overs to a worker and back.
  virtual bool runsInline(const HttpRequest&) { return false; }
  // True for a read anybody may make (a public page, a search): it runs on
  // workers of its own, so however many such reads arrive, a write never
  // waits behind them for a worker.
  virtual bool isPublicRead(const HttpRequest&) { return false; }
  // The reply for a request the layer itself refuses (400, 408, 414, 431, 503...).
  virtual HttpResponse refusal(int status, std::string_view message) = 0;
};

struct HttpSettings {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0 picks a free port
  std::string tlsCert, tlsKey;  // both set: HTTPS only
  int ioThreads = 2;
  int workers = 8;
  int publicReaders = 2;  // the workers of isPublicRead requests

  std::size_t maxRequestLine = 8u << 10;    // past it: 414
  std::size_t maxHeaderBytes = 16u << 10;   // the header lines after the request line; past it: 431
  std::size_t maxHeaderLines = 100;         // past it: 431
  std::size_t maxBody = 8u << 20;           // for any route; past it: 413

  using Duration = std::chrono::milliseconds;
  Duration headerTimeout{10000};     // from the first byte (or the connect) to the end of the header section
  Duration keepAliveIdle{5000};      // between a reply and the next request's first byte
  Duration writeTimeout{10000};      // for sending one reply
  Duration bodyGrace{10000};         // a body may start slowly ...
  double minBodyBytesPerSecond = 4096;  // ... but must then keep at least this average
  Duration drainTimeout{10000};      // stop(): time for requests in flight

  std::size_t maxConnections = 20000;            // in total; lowered to what the file limit allows
  std::size_t maxConnectionsPerAddress = 256;    // per client (IPv6: per /64)
  bool limitLoopbackConnections = false;         // loopback is exempt from the per-address cap by default

  // One line per request and per problem. Called from several threads.
  std::function<void(std::string_view)> log;
  // Of the plain request lines (a reply sent, status below 500, nothing
  // refused) one in this many is logged; 0: none.
  std::uint64_t accessLogEvery = 1;
};

class HttpServer {
 public:
  HttpServer(HttpSettings settings, HttpHandler& handler);
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds, listens and starts the threads; returns the bound port. Throws
  // std::runtime_error when the TLS files are unusable or the address cannot be bound.
  int start();
  // Stops accepting, closes idle connections at once, lets requests in
  // flight finish (their replies carry "Connection: close") for up to the
  // drain time, then closes what is left and joins every thread. Every
  // handler call that started has returned when this returns.
  void stop();
  // Reads the certificate and key again; new connections use them, open
  // ones keep theirs. Throws std::runtime_error (and keeps the old ones)
  // when the files are unusable.
  void reloadTls();
  // Throws as start() would for these files; a caller can check them before it opens anything else.
  static void checkTlsFiles(const std::string& cert, const std::string& key);

  bool running() const;
  int port() const;
  std::size_t openConnections() const;
  // Requests handed to a route and not yet answered (one that waits for the
  // database among them).
  std::size_t requestsInProgress() const;
  bool tls() const;

  struct Impl;  // the connections reach it too

 private:
  std::unique_ptr<Impl> impl_;
};

// "%41b" -> "Ab"; a '%' that starts no escape is kept as it is.
std::string percentDecode(std::string_view text);
// Control characters and non-ASCII bytes as '?', cut at 200 bytes: safe for one log line.
std::string printable(std::string_view text);
// A peer address ("127.0.0.1", "::1", "::ffff:127.0.0.2") on this machine.
bool isLoopback(const std::string& addr);

}  // namespace wompel::server
