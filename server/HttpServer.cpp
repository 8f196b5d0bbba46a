/*
 * Runs an HTTP/1.x server, plain or over TLS, on Boost.Asio and Beast. One acceptor spreads the
 * connections over io_contexts with one thread each. A session per connection checks the header
 * bytes, lets Beast parse them, reads the body and has the handler answer, on a thread pool unless
 * it runs inline; the reply is posted back to the connection's thread and written there. Session
 * state belongs to that thread, while the connection table, the session map and the TLS context
 * are shared under mutexes. start() works once, and stop() lets sessions and pools finish before
 * it ends the I/O threads.
 */
#include "server/HttpServer.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <future>
#include <cstdio>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "server/RateLimiter.h"

namespace wompel::server {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Control bytes have no place in a request line or a header; a tab is
// whitespace inside a header value.
bool holdsControl(std::string_view line, bool tabAllowed) {
  return std::any_of(line.begin(), line.end(), [tabAllowed](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && !(tabAllowed && c == '\t')) || u == 0x7F;
  });
}

// Checks the header section line by line as its bytes arrive, before the
// parser sees them: the parser alone would take folded lines, repeated
// lengths and any number of header lines.
struct HeaderScanner {
  enum class Result { NeedMore, Complete, Refused };

  std::size_t pos = 0;          // start of the first line not yet checked
  std::size_t requestLine = 0;  // where the request line starts (blank lines before it are skipped)
  std::size_t fieldsStart = 0;  // just past the request line; 0 before it ended
  std::size_t end = 0;          // just past the blank line, once complete
  std::size_t lines = 0;
  int contentLengths = 0;
  bool transferEncoding = false;
  int status = 0;
  const char* message = "";

  Result refuse(int s, const char* m) {
    status = s;
    message = m;
    return Result::Refused;
  }

  // `data` has to begin at the same byte on each call and may only grow, because the fields are
  // offsets into it. Being offsets, they stay right when the buffer moves its storage to make
  // room.
  Result feed(std::string_view data, const HttpSettings& limits) {
    for (;;) {
      const std::size_t nl = data.find('\n', pos);
      if (nl == std::string_view::npos) {
        // An unfinished line is measured too, so a line that never ends is refused without waiting
        // for its end. The two limits also keep NeedMore from meeting a full buffer, since Session
        // sizes its buffer as both limits plus a read chunk.
        if (fieldsStart == 0 && data.size() - requestLine > limits.maxRequestLine) {
          return refuse(414, "request line too long");
        }
        if (fieldsStart != 0 && data.size() - fieldsStart > limits.maxHeaderBytes) {
          return refuse(431, "header section too large");
        }
        return Result::NeedMore;
      }
      // The test for nl == pos has to come first: the line then has no byte before its line feed,
      // and at pos 0 data[nl - 1] would lie outside the view.
      if (nl == pos || data[nl - 1] != '\r') return refuse(400, "line not ended by CR LF");
      const std::string_view line = data.substr(pos, nl - 1 - pos);
      pos = nl + 1;
      if (fieldsStart == 0) {
        // Each blank line moves pos by 2, so up to four are skipped (pos 2, 4, 6, 8); a fifth
        // gives pos 10 and falls through to the 400 below.
        if (line.empty() && pos <= 8) {  // a stray blank line or two before a request
          requestLine = pos;
          continue;
        }
        if (line.size() > limits.maxRequestLine) return refuse(414, "request line too long");
        if (line.empty() || holdsControl(line, false)) return refuse(400, "bad request line");
        fieldsStart = pos;
        continue;
      }
      if (pos - fieldsStart > limits.maxHeaderBytes) return refuse(431, "header section too large");
      if (line.empty()) {
        end = pos;
        return Result::Complete;
      }
      if (++lines > limits.maxHeaderLines) return refuse(431, "too many header lines");
      if (line.front() == ' ' || line.front() == '\t') return refuse(400, "folded header line");
      if (holdsControl(line, true)) return refuse(400, "control character in a header");
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos || colon == 0) return refuse(400, "header line without a name");
      const std::string_view name = line.substr(0, colon);
      const std::string_view value = trimmed(line.substr(colon + 1));
      if (equalsIgnoringCase(name, "content-length")) {
        // Counted here and judged in onHeader(), which refuses a second one, and one next to
        // Transfer-Encoding, since either would leave the body's end open to two readings.
        ++contentLengths;
        // With at most 18 digits the largest value, 999999999999999999, still fits a signed 64-bit
        // number. A sign, a list such as "5, 5" or an empty value is refused too.
        const bool digits = !value.empty() && value.size() <= 18 &&
                            value.find_first_not_of("0123456789") == std::string_view::npos;
        if (!digits) return refuse(400, "bad Content-Length");
      } else if (equalsIgnoringCase(name, "transfer-encoding")) {
        transferEncoding = true;
      }
    }
  }
};

// Open connections per client key and in total.
class ConnectionTable {
 public:
  // Takes a place for one connection. A perKeyLimit of 0 means no limit per key. perKeyFull tells
  // the two refusals apart: with a perKeyLimit of 2 the third connection of a key returns false
  // with it set, while a full table returns false with it clear.
  bool tryAcquire(const std::string& key, std::size_t perKeyLimit, std::size_t totalLimit, bool& perKeyFull) {
    std::lock_guard lock(mutex_);
    perKeyFull = false;
    if (total_ >= totalLimit) return false;
    std::size_t& n = perKey_[key];
    if (perKeyLimit > 0 && n >= perKeyLimit) {
      perKeyFull = true;
      if (n == 0) perKey_.erase(key);
      return false;
    }
    ++n;
    ++total_;
    return true;
  }
  // Call this once for each successful tryAcquire(), with the same key, or total_ goes wrong. A
  // key whose last connection went is dropped, so the map does not grow with each client that ever
  // came.
  void release(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = perKey_.find(key);
    if (it != perKey_.end() && --it->second == 0) perKey_.erase(it);
    --total_;
  }
  std::size_t total() {
    std::lock_guard lock(mutex_);
    return total_;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::size_t> perKey_;
  std::size_t total_ = 0;
};

// Throws a runtime_error naming both files whatever the cause was: unreadable, not PEM or not a
// pair. It changes no server state, so start(), reloadTls() and the mere check in checkTlsFiles()
// can share it.
std::shared_ptr<ssl::context> loadTlsContext(const std::string& cert, const std::string& key) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
  try {
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                     ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
    ctx->use_certificate_chain_file(cert);
    ctx->use_private_key_file(key, ssl::context::pem);
    if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) throw std::runtime_error("key does not match");
  } catch (const std::exception&) {
    throw std::runtime_error("cannot load the TLS certificate " + cert + " with the key " + key);
  }
  return ctx;
}

class SessionBase {
 public:
  virtual ~SessionBase() = default;
  // Both may be called from any thread.
  virtual void drain() = 0;
  virtual void forceClose() = 0;
};

}  // namespace

bool HttpRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

std::string HttpRequest::get_header_value(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsIgnoringCase(k, name)) return v;
  }
  return {};
}

void HttpResponse::set_header(std::string name, std::string value) {
  for (auto& [k, v] : headers) {
    if (equalsIgnoringCase(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

void HttpResponse::set_content(std::string content, std::string contentType) {
  body = std::move(content);
  set_header("Content-Type", std::move(contentType));
}

// The text is shared, not copied, so one stored reply can go to many clients at once; each session
// holds a reference until its write has ended. send() takes sharedBody ahead of body when it is
// set.
void HttpResponse::set_shared_content(std::shared_ptr<const std::string> content, std::string contentType) {
  body.clear();
  sharedBody = std::move(content);
  set_header("Content-Type", std::move(contentType));
}

bool HttpResponse::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [name](const auto& h) { return equalsIgnoringCase(h.first, name); });
}

bool isLoopback(const std::string& addr) {
  return addr == "::1" || addr.rfind("127.", 0) == 0 || addr.rfind("::ffff:127.", 0) == 0;
}

// A percent sign without two hex digits after it is kept as it is: "%41b" becomes "Ab", while "%4"
// and "%zz" stay unchanged. The text is decoded once, so "%2541" gives "%41".
std::string percentDecode(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string printable(std::string_view text) {
  constexpr std::size_t kMax = 200;
  std::string out;
  for (const char c : text.substr(0, kMax)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u >= 0x7F) ? '?' : c;
  }
  if (text.size() > kMax) out += "...";
  return out;
}

// State shared by the acceptor, the sessions and the public methods. Sessions hold a plain
// reference to it and report to it in their destructors, so the order of the members matters on
// destruction.
struct HttpServer::Impl {
  HttpSettings settings;
  HttpHandler& handler;
  std::size_t connectionLimit = 0;

  // Destroyed after the io_context below, whose pending handlers may still
  // hold sessions that report here when they go.
  ConnectionTable table;
  std::mutex sessionsMutex;
  // Weak pointers, so the map keeps no connection alive: a session lives by the handlers of its
  // pending operations and takes itself out in its destructor.
  std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
  std::atomic<int> refusing{0};  // sessions that only send a 503
  std::mutex logMutex;

  std::mutex tlsMutex;
  std::shared_ptr<ssl::context> tlsContext;

  // One io_context per I/O thread: a connection stays on the thread that
  // accepted it, so its steps need no lock and no hand-over between threads.
  std::vector<std::unique_ptr<net::io_context>> contexts;
  std::vector<net::executor_work_guard<net::io_context::executor_type>> guards;
  std::size_t nextContext = 0;
  net::thread_pool workers;
  net::thread_pool publicReaders;
  tcp::acceptor acceptor;
  net::steady_timer acceptRetry;
  std::vector<std::thread> ioThreads;
  std::atomic<bool> draining{false};
  std::atomic<bool> started{false};
  std::atomic<std::size_t> inProgress{0};
  bool stopped = false;
  int port = 0;
  Clock::time_point lastAcceptFault{};

  // The initialisers read the member `settings`, not the moved-from `s`, which works because
  // `settings` is declared first. `contexts` likewise comes ahead of the acceptor and the retry
  // timer, which run on its first entry. Thread counts below 1 are raised to 1.
  Impl(HttpSettings s, HttpHandler& h)
      : settings(std::move(s)),
        handler(h),
        contexts(makeContexts(std::max(1, settings.ioThreads))),
        workers(static_cast<std::size_t>(std::max(1, settings.workers))),
        publicReaders(static_cast<std::size_t>(std::max(1, settings.publicReaders))),
        acceptor(contexts.front()->get_executor()),
        acceptRetry(contexts.front()->get_executor()) {
    for (auto& c : contexts) guards.push_back(net::make_work_guard(*c));
  }

  static std::vector<std::unique_ptr<net::io_context>> makeContexts(int n) {
    std::vector<std::unique_ptr<net::io_context>> out;
    for (int i = 0; i < n; ++i) out.push_back(std::make_unique<net::io_context>(1));
    return out;
  }

  // settings.log takes care of its own calls from several threads.
  void log(std::string_view line) {
    if (settings.log) return settings.log(line);
    std::lock_guard lock(logMutex);
    std::cerr << "wompelcar-server: " << line << '\n';
  }

  // Whether this plain request line is one of the sampled ones.
  bool sampleRequestLine() {
    const std::uint64_t every = settings.accessLogEvery;
    if (every == 0) return false;
    // With 100, the lines numbered 0, 100, 200 and so on are logged. The value 1 skips the shared
    // counter, and relaxed order is enough since the count guards no other data.
    return every == 1 || requestLines.fetch_add(1, std::memory_order_relaxed) % every == 0;
  }
  std::atomic<std::uint64_t> requestLines{0};

  std::shared_ptr<ssl::context> currentTls() {
    std::lock_guard lock(tlsMutex);
    return tlsContext;
  }

  void add(SessionBase* raw, std::weak_ptr<SessionBase> weak) {
    std::lock_guard lock(sessionsMutex);
    sessions.emplace(raw, std::move(weak));
  }
  void remove(SessionBase* raw) {
    std::lock_guard lock(sessionsMutex);
    sessions.erase(raw);
  }
  // Hands out strong references so that the caller can work on the sessions without the lock.
  // Dropping one may destroy a session, whose destructor calls remove() and locks sessionsMutex,
  // so that must not happen while the lock is held.
  std::vector<std::shared_ptr<SessionBase>> liveSessions() {
    std::lock_guard lock(sessionsMutex);
    std::vector<std::shared_ptr<SessionBase>> out;
    out.reserve(sessions.size());
    for (auto& [raw, weak] : sessions) {
      if (auto s = weak.lock()) out.push_back(std::move(s));
    }
    return out;
  }
  std::size_t sessionCount() {
    std::lock_guard lock(sessionsMutex);
    return sessions.size();
  }

  void accept();
  void onAccepted(tcp::socket socket);
  template <class Stream>
  void launch(tcp::socket socket, std::string address, std::string key, int refuseStatus, const char* refuseMessage);
};

namespace {

template <class Stream>
constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

// One connection: reads a request, hands it to a worker, writes the reply,
// and again, each step an asynchronous operation on the connection's own I/O thread.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  // Tells drain(), the read errors and send() what the connection is doing. The usual round is
  // Idle, Header, Body, Handling, Writing and back to Idle; a connection that is to end after its
  // reply goes from Writing through Closing to Closed.
  enum class Phase { Handshake, Idle, Header, Body, Handling, Writing, Closing, Closed };

  // tls_ is declared ahead of stream_, so the context is there when the stream is built from it
  // and when the stream is destroyed. Registering with the server is left to start(), because
  // weak_from_this() gives nothing before a shared_ptr owns the object.
  Session(HttpServer::Impl& server, tcp::socket socket, std::shared_ptr<ssl::context> tls, std::string address,
          std::string key)
      : srv_(server),
        tls_(std::move(tls)),
        stream_(makeStream(std::move(socket), tls_.get())),
        timer_(socket_().get_executor()),
        buffer_(server.settings.maxRequestLine + server.settings.maxHeaderBytes + kReadChunk),
        address_(std::move(address)),
        key_(std::move(key)),
        connected_(Clock::now()) {}

  // Runs when the last holder, as a rule a finished handler, lets go of the session, and gives
  // back what it took. A refused connection has an empty key, as it got no place in the table, and
  // counts in `refusing` instead.
  ~Session() override {
    srv_.remove(this);
    if (!key_.empty()) srv_.table.release(key_);
    if (refuseStatus_ != 0) --srv_.refusing;
  }

  // refuseStatus != 0: the connection is only told that (503) and closed.
  void start(int refuseStatus, const char* refuseMessage) {
    refuseStatus_ = refuseStatus;
    refuseMessage_ = refuseMessage;
    srv_.add(this, this->weak_from_this());
    // The TLS handshake and the first header share this one limit, counted from the connect.
    setDeadline(connected_ + srv_.settings.headerTimeout);
    if constexpr (kTls<Stream>) {
      phase_ = Phase::Handshake;
      stream_.async_handshake(ssl::stream_base::server,
                              [self = this->shared_from_this()](const error_code& ec) { self->onHandshake(ec); });
    } else {
      afterHandshake();
    }
  }

  auto executor() { return socket_().get_executor(); }

  // Posted, because phase_ belongs to the connection's thread. A session in the middle of a
  // request is left alone: send() sees srv_.draining and ends the connection after the reply.
  void drain() override {
    net::post(socket_().get_executor(), [self = this->shared_from_this()] {
      if (self->phase_ == Phase::Idle || self->phase_ == Phase::Handshake) self->close();
    });
  }
  void forceClose() override {
    net::post(socket_().get_executor(), [self = this->shared_from_this()] { self->close(); });
  }

 private:
  static constexpr std::size_t kReadChunk = 4096;
  static constexpr Clock::time_point kNever = Clock::time_point::max();
  static constexpr std::size_t kBodyChunk = 64u << 10;

  static Stream makeStream(tcp::socket socket, ssl::context* tls) {
    if constexpr (kTls<Stream>) {
      return Stream(std::move(socket), *tls);
    } else {
      (void)tls;
      return socket;
    }
  }
  tcp::socket& socket_() {
    if constexpr (kTls<Stream>) {
      return stream_.next_layer();
    } else {
      return stream_;
    }
  }

  // One timer per connection; moving the deadline later costs no re-arm.
  void setDeadline(Clock::time_point at) {
    deadline_ = at;
    // A timer armed for an earlier time is left running, and its handler finds the later deadline
    // and waits on. Armed for second 10 with the deadline moved to 30, it wakes at 10 and arms
    // itself for 30.
    if (at != kNever && (!timerArmed_ || at < timerAt_)) armTimer(at);
  }
  void armTimer(Clock::time_point at) {
    timerArmed_ = true;
    timerAt_ = at;
    timer_.expires_at(at);
    timer_.async_wait([self = this->shared_from_this(), at](const error_code& ec) {
      // expires_at() cancels a waiting handler, but one already queued still runs without an
      // error; its own `at` then no longer matches timerAt_.
      if (ec || at != self->timerAt_) return;  // re-armed or cancelled
      self->timerArmed_ = false;
      if (self->phase_ == Phase::Closed || self->deadline_ == kNever) return;
      if (Clock::now() < self->deadline_) {
        self->armTimer(self->deadline_);
      } else {
        // The timer does not close the connection itself: cancelling makes the pending operation
        // end with an error, and that operation's handler chooses between a 408 and a close by
        // timedOut_ and the phase.
        self->timedOut_ = true;
        error_code ignored;
        self->socket_().cancel(ignored);
      }
    });
  }
  // The timer may still fire while a handler works; it finds kNever and stops, and the next
  // setDeadline() arms it again.
  void noDeadline() { deadline_ = kNever; }

  void onHandshake(const error_code& ec) {
    if (ec) return close();
    afterHandshake();
  }

  void afterHandshake() {
    if (refuseStatus_ != 0) {
      requestStart_ = Clock::now();
      return send(srv_.handler.refusal(refuseStatus_, refuseMessage_), true, refuseMessage_);
    }
    beginRequest();
  }

  // Start of the cycle, for a new connection and after each reply on a kept one. The state of the
  // last request is reset, but buffer_ is not, as it may already hold the next request's first
  // bytes.
  void beginRequest() {
    phase_ = Phase::Idle;
    version_ = 11;
    scanner_ = HeaderScanner{};
    request_ = HttpRequest{};
    // Catches a session that was busy, or not yet started, when stop() called drain().
    if (srv_.draining) return close();
    if (buffer_.size() > 0) {  // the next request came with the last one
      startHeader(Clock::now());
      return onBytes();
    }
    setDeadline(firstRequest_ ? connected_ + srv_.settings.headerTimeout
                              : Clock::now() + srv_.settings.keepAliveIdle);
    readHeader();
  }

  void startHeader(Clock::time_point now) {
    phase_ = Phase::Header;
    requestStart_ = now;
    // On a new connection the header time counts from the connect.
    setDeadline((firstRequest_ ? connected_ : now) + srv_.settings.headerTimeout);
  }

  void readHeader() {
    const std::size_t room = buffer_.max_size() - buffer_.size();
    stream_.async_read_some(buffer_.prepare(std::min(kReadChunk, room)),
                            [self = this->shared_from_this()](const error_code& ec, std::size_t n) {
                              self->onHeaderRead(ec, n);
                            });
  }

  void onHeaderRead(const error_code& ec, std::size_t n) {
    if (ec) {
      // A new connection that sends nothing is told so, like a slow header;
      // an idle keep-alive connection is closed quietly (its client resends).
      if (timedOut_ && (phase_ == Phase::Header || (phase_ == Phase::Idle && firstRequest_))) {
        // Cleared so that a failure to write the 408 is not logged as a time-out by mistake;
        // send() sets a new deadline for that write.
        timedOut_ = false;
        return refuse(408, "header section not complete in time");
      }
      return close();  // idle time-out, the client went or drain closed it
    }
    buffer_.commit(n);
    if (phase_ == Phase::Idle) startHeader(Clock::now());
    onBytes();
  }

  std::string_view buffered() const {
    return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
  }

  void onBytes() {
    switch (scanner_.feed(buffered(), srv_.settings)) {
      case HeaderScanner::Result::NeedMore:
        return readHeader();
      case HeaderScanner::Result::Refused:
        return refuse(scanner_.status, scanner_.message);
      case HeaderScanner::Result::Complete:
        return onHeader();
    }
  }

  // Runs once the scanner has found the blank line. The checks go from the framing of the message
  // through the handler's screen() to the body size, so a request refused here costs no further
  // reading of its body.
  void onHeader() {
    if (scanner_.contentLengths > 1) return refuse(400, "repeated Content-Length");
    if (scanner_.transferEncoding && scanner_.contentLengths > 0) {
      return refuse(400, "Transfer-Encoding with Content-Length");
    }
    // buffer_body takes no memory for the announced length; the body is read separately.
    http::request_parser<http::buffer_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(scanner_.end + 1));
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());  // the limits are ours
    parser.eager(false);
    error_code ec;
    const std::string_view head = buffered().substr(scanner_.requestLine, scanner_.end - scanner_.requestLine);
    parser.put(net::buffer(head.data(), head.size()), ec);
    if (ec || !parser.is_header_done()) {
      // The parser reports an unknown version as a plain error, so the last nine characters of the
      // request line decide: "GET / HTTP/2.0" ends in " HTTP/2.0" and gets a 505, while a line
      // without such an ending gets a 400.
      const std::string_view line = head.substr(0, scanner_.fieldsStart - 2 - scanner_.requestLine);
      const std::string_view version = line.size() >= 9 ? line.substr(line.size() - 9) : std::string_view();
      if (version.rfind(" HTTP/", 0) == 0 && version != " HTTP/1.1" && version != " HTTP/1.0") {
        return refuse(505, "HTTP version not supported");
      }
      return refuse(400, "malformed request");
    }
    const auto& msg = parser.get();
    if (msg.version() != 10 && msg.version() != 11) return refuse(505, "HTTP version not supported");

    request_.method = std::string(msg.method_string());
    request_.target = std::string(msg.target());
    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // path. Without a query find() gives npos and the whole target is taken.
    request_.path = percentDecode(request_.target.substr(0, request_.target.find('?')));
    request_.remote_addr = address_;
    for (const auto& field : msg) request_.headers.emplace_back(field.name_string(), field.value());
    if (const auto length = parser.content_length()) request_.contentLength = static_cast<std::size_t>(*length);
    keepAlive_ = msg.keep_alive();
    version_ = msg.version();
    buffer_.consume(scanner_.end);

    if (auto refused = srv_.handler.screen(request_)) {
      // An announced body that is not read would be taken for the next request, so in that case
      // the connection ends after the reply.
      const bool unreadBody = request_.contentLength > 0 || scanner_.transferEncoding;
      return send(std::move(*refused), unreadBody, nullptr);
    }
    // Without a length up front a body cannot be held to a limit; the game always sends one.
    if (scanner_.transferEncoding) return refuse(411, "request bodies need a Content-Length");
    if (request_.contentLength > srv_.settings.maxBody) return refuse(413, "request body too large");

    const std::string expect = request_.get_header_value("Expect");
    // The go-ahead is for a client that still holds its body back; bytes already in the buffer
    // show that it did not wait. HTTP/1.0 does not know the interim reply.
    if (request_.contentLength > 0 && msg.version() == 11 && equalsIgnoringCase(expect, "100-continue") &&
        buffer_.size() == 0) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      phase_ = Phase::Writing;
      setDeadline(Clock::now() + srv_.settings.writeTimeout);
      return net::async_write(stream_, net::buffer(kContinue),
                              [self = this->shared_from_this()](const error_code& e, std::size_t) {
                                if (e) return self->close();
                                self->startBody();
                              });
    }
    startBody();
  }

  void startBody() {
    phase_ = Phase::Body;
    bodyStart_ = Clock::now();
    // Takes no more than this request's share: with 500 bytes buffered and a length of 300, the
    // other 200 stay for beginRequest() as the start of the next request.
    const std::size_t take = std::min(buffer_.size(), request_.contentLength);
    request_.body.assign(buffered().substr(0, take));
    buffer_.consume(take);
    continueBody();
  }

  // The body may take its grace time to start, but from then on has to keep
  // the minimum average rate: each byte that arrives buys it 1/rate seconds.
  void continueBody() {
    const std::size_t have = request_.body.size();
    if (have == request_.contentLength) return dispatch();
    const double rate = std::max(1.0, srv_.settings.minBodyBytesPerSecond);
    // At a minimum of 1000 bytes per second, 30000 bytes received put the deadline 30 seconds past
    // the end of the grace time.
    const auto earned = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(have / rate));
    setDeadline(bodyStart_ + srv_.settings.bodyGrace + earned);
    const std::size_t chunk = std::min(kBodyChunk, request_.contentLength - have);
    // The body grows by at most 64 KiB per read, so an announced length claims no memory before
    // its bytes come. The handler cuts it back to what arrived, and since `chunk` stops at the
    // body's end, no byte of a following request lands in it.
    request_.body.resize(have + chunk);
    stream_.async_read_some(net::buffer(request_.body.data() + have, chunk),
                            [self = this->shared_from_this(), have](const error_code& ec, std::size_t n) {
                              self->request_.body.resize(have + n);
                              if (ec) {
                                if (self->timedOut_) {
                                  self->timedOut_ = false;
                                  return self->refuse(408, "request body too slow");
                                }
                                self->srv_.log("request body cut off: " + printable(self->request_.method) + " " +
                                               printable(self->request_.path) + " from " + self->address_);
                                return self->close();
                              }
                              self->continueBody();
                            });
  }

  // The handler reads request_ on a pool thread while the session waits; the session does not
  // change request_ until the reply has been posted back. A request for which runsInline() says
  // yes is handled on the I/O thread and holds up that thread's other connections meanwhile.
  void dispatch() {
    phase_ = Phase::Handling;
    noDeadline();
    if (srv_.handler.runsInline(request_)) return send(handled(), false, nullptr);
    auto& pool = srv_.handler.isPublicRead(request_) ? srv_.publicReaders : srv_.workers;
    net::post(pool, [self = this->shared_from_this()] {
      HttpResponse reply = self->handled();
      net::post(self->socket_().get_executor(),
                [self, reply = std::move(reply)]() mutable { self->send(std::move(reply), false, nullptr); });
    });
  }

  // Called on a pool thread or inline. The guard lowers the count on the exception path as well,
  // and a std::exception becomes a 500, so the client still gets a reply.
  HttpResponse handled() {
    ++srv_.inProgress;
    struct Done {
      std::atomic<std::size_t>& count;
      ~Done() { --count; }
    } done{srv_.inProgress};
    try {
      return srv_.handler.handle(request_);
    } catch (const std::exception& e) {
      srv_.log("unhandled exception on " + printable(request_.path) + ": " + e.what());
      return srv_.handler.refusal(500, "internal error");
    }
  }

  // A request the layer refuses on its own: the connection cannot be trusted
  // to be in step any more, so it ends after the reply.
  void refuse(int status, const char* message) { send(srv_.handler.refusal(status, message), true, message); }

  void send(HttpResponse reply, bool closeAfter, const char* note) {
    // forceClose() may have closed the connection while a worker was busy. The work is done all
    // the same, so its outcome goes to the log.
    if (phase_ == Phase::Closed) {
      srv_.log(requestName() + " " + std::to_string(reply.status) +
               " done, but the reply could not be sent to " + address_ + " (closed at shutdown)");
      return;
    }
    // Settled before the header is written, because res.keep_alive() announces it to the client
    // and onWritten() then acts on it.
    close_ = reply.close || closeAfter || !keepAlive_ || srv_.draining;
    status_ = reply.status;
    note_ = note;
    auto& res = response_.emplace();
    res.version(version_);  // a 1.0 client is told "keep-alive" in its own terms
    res.result(static_cast<unsigned>(reply.status));
    for (auto& [name, value] : reply.headers) res.insert(name, value);
    // The body stays where it is until written: a kept one is shared, an own one moved here.
    sentBody_ = reply.sharedBody ? std::move(reply.sharedBody)
                                 : std::make_shared<const std::string>(std::move(reply.body));
    res.body() = http::span_body<const char>::value_type(sentBody_->data(), sentBody_->size());
    res.keep_alive(!close_);
    // Sets Content-Length from the body, so it has to come after the body is set and before the
    // 304 and HEAD cases below, which change its result.
    res.prepare_payload();
    // A 304 carries no length of its own: a cache would take it for the stored reply's.
    if (reply.status == 304) res.erase(http::field::content_length);
    // A reply to HEAD announces its body but does not carry it.
    if (request_.method == "HEAD") res.body() = {};
    phase_ = Phase::Writing;
    // A large reply (a ghost) to a slow client gets time by its size, at the
    // same minimum rate a body must arrive at.
    const double rate = std::max(1.0, srv_.settings.minBodyBytesPerSecond);
    setDeadline(Clock::now() + srv_.settings.writeTimeout +
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(res.body().size() / rate)));
    http::async_write(stream_, res, [self = this->shared_from_this()](const error_code& ec, std::size_t) {
      self->onWritten(ec);
    });
  }

  void onWritten(const error_code& ec) {
    // Both had to live until the write ended; the response goes first because it points into
    // sentBody_.
    response_.reset();
    sentBody_.reset();
    if (ec) {
      // A write route has committed before its reply is written: say so.
      srv_.log(requestName() + " " + std::to_string(status_) + " done, but the reply could not be sent to " +
               address_ + " (" + (timedOut_ ? std::string("time-out") : ec.message()) + ")");
      return close();
    }
    if (note_ || status_ >= 500 || srv_.sampleRequestLine()) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - requestStart_).count();
      char figures[64];
      std::snprintf(figures, sizeof figures, " %d %.2f ms ", status_, ms);
      std::string line = requestName() + figures + address_;
      if (note_) line += std::string(" (") + note_ + ")";
      srv_.log(line);
    }
    firstRequest_ = false;
    if (close_) return closeGently();
    beginRequest();
  }

  std::string requestName() const {
    if (request_.method.empty()) return "-";
    return printable(request_.method) + " " + printable(request_.path);
  }

  // Stops sending and discards what still arrives for a moment: closing a
  // socket with unread bytes resets it, and the client would lose the reply.
  void closeGently() {
    phase_ = Phase::Closing;
    buffer_.consume(buffer_.size());  // whatever came after the last request is not read any more
    setDeadline(Clock::now() + std::chrono::seconds(2));
    if constexpr (kTls<Stream>) {
      stream_.async_shutdown([self = this->shared_from_this()](const error_code&) { self->close(); });
    } else {
      error_code ignored;
      stream_.shutdown(tcp::socket::shutdown_send, ignored);
      discard();
    }
  }
  void discard() {
    // Gives up past 1 MiB; an error, the client's close or the two-second deadline may end the
    // loop before that.
    if (discarded_ > (1u << 20)) return close();
    stream_.async_read_some(buffer_.prepare(std::min(kReadChunk, buffer_.max_size() - buffer_.size())),
                            [self = this->shared_from_this()](const error_code& ec, std::size_t n) {
                              if (ec) return self->close();
                              self->discarded_ += n;
                              self->buffer_.consume(self->buffer_.size());
                              self->discard();
                            });
  }

  // Several handlers of one session may call this; the first call does the work. Closing the
  // socket ends pending operations with an error. Cancelling the timer frees its handler, which
  // would otherwise keep the session, and its place in the table, until the timer fires.
  void close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    error_code ignored;
    timer_.cancel();
    socket_().close(ignored);
  }

  HttpServer::Impl& srv_;
  std::shared_ptr<ssl::context> tls_;  // kept as long as the connection uses it
  Stream stream_;
  net::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::string address_, key_;
  Clock::time_point connected_, requestStart_, bodyStart_;
  Clock::time_point deadline_ = kNever, timerAt_;
  bool timerArmed_ = false, timedOut_ = false;
  Phase phase_ = Phase::Idle;
  HeaderScanner scanner_;
  HttpRequest request_;
  std::optional<http::response<http::span_body<const char>>> response_;
  std::shared_ptr<const std::string> sentBody_;  // what response_ points into
  bool keepAlive_ = true, close_ = false, firstRequest_ = true;
  unsigned version_ = 11;
  int status_ = 0;
  // Not owned: the text has to live until the reply is written, as string literals do.
  const char* note_ = nullptr;
  int refuseStatus_ = 0;
  const char* refuseMessage_ = "";
  std::size_t discarded_ = 0;
};

}  // namespace

// Runs on the first context's thread, so nextContext and lastAcceptFault need no lock. Each socket
// is bound to the next context in turn: with three of them, connections go to 0, 1, 2 and 0 again.
void HttpServer::Impl::accept() {
  net::io_context& home = *contexts[nextContext++ % contexts.size()];
  acceptor.async_accept(home, [this](const error_code& ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (ec) {
      // Out of file descriptors or memory: wait a little instead of spinning.
      const auto now = Clock::now();
      if (now - lastAcceptFault > std::chrono::seconds(1)) {
        lastAcceptFault = now;
        log("cannot accept a connection: " + ec.message());
      }
      acceptRetry.expires_after(std::chrono::milliseconds(50));
      acceptRetry.async_wait([this](const error_code& e) {
        if (!e && acceptor.is_open()) accept();
      });
      return;
    }
    onAccepted(std::move(socket));
    accept();
  });
}

void HttpServer::Impl::onAccepted(tcp::socket socket) {
  error_code ec;
  const auto peer = socket.remote_endpoint(ec);
  if (ec) return;
  socket.set_option(tcp::no_delay(true), ec);
  std::string address = peer.address().to_string();
  std::string key = RateLimiter::clientKey(address);
  // A value of 0 lifts the cap per client, but loopback connections still count toward the total.
  const std::size_t perKey =
      (settings.limitLoopbackConnections || !isLoopback(address)) ? settings.maxConnectionsPerAddress : 0;
  bool perKeyFull = false;
  if (table.tryAcquire(key, perKey, connectionLimit, perKeyFull)) {
    if (settings.tlsCert.empty()) {
      launch<tcp::socket>(std::move(socket), std::move(address), std::move(key), 0, "");
    } else {
      launch<ssl::stream<tcp::socket>>(std::move(socket), std::move(address), std::move(key), 0, "");
    }
    return;
  }
  // Past a cap the client is told so; only a bounded number of such
  // replies is in flight, the rest are closed at once.
  if (++refusing > 64) {
    --refusing;
    return;
  }
  const char* why = perKeyFull ? "too many connections from this address" : "too many connections";
  if (settings.tlsCert.empty()) {
    launch<tcp::socket>(std::move(socket), std::move(address), "", 503, why);
  } else {
    launch<ssl::stream<tcp::socket>>(std::move(socket), std::move(address), "", 503, why);
  }
}

template <class Stream>
void HttpServer::Impl::launch(tcp::socket socket, std::string address, std::string key, int refuseStatus,
                              const char* refuseMessage) {
  std::shared_ptr<ssl::context> tls;
  if constexpr (kTls<Stream>) tls = currentTls();
  // After launch() returns, handlers alone keep the session alive: the lambda below carries the
  // first reference, and each asynchronous step passes one on.
  auto session = std::make_shared<Session<Stream>>(*this, std::move(socket), std::move(tls), std::move(address),
                                                   std::move(key));
  // Its first steps run on the connection's I/O thread like all the others.
  net::dispatch(session->executor(), [session, refuseStatus, refuseMessage] {
    session->start(refuseStatus, refuseMessage);
  });
}

HttpServer::HttpServer(HttpSettings settings, HttpHandler& handler)
    : impl_(std::make_unique<Impl>(std::move(settings), handler)) {}

HttpServer::~HttpServer() { stop(); }

// Throws when the certificate does not load or the address cannot be listened on; no thread has
// been started by then. Port 0 lets the system choose, and the port in use is returned.
int HttpServer::start() {
  auto& d = *impl_;
  if (d.started || d.stopped) throw std::runtime_error("an HTTP server starts once");
  if (d.settings.tlsCert.empty() != d.settings.tlsKey.empty()) {
    throw std::runtime_error("HTTPS needs both a certificate and a key");
  }
  if (!d.settings.tlsCert.empty()) d.tlsContext = loadTlsContext(d.settings.tlsCert, d.settings.tlsKey);

  // Each connection takes a file descriptor; the database, the log and the
  // replies past the cap need a few more.
  d.connectionLimit = std::max<std::size_t>(1, d.settings.maxConnections);
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    // Of the descriptors 160 are held back, so a limit of 1024 leaves 864 connections. At 200 or
    // less a fixed 40 is used, next to the 41 that a limit of 201 gives.
    const std::size_t usable = files.rlim_cur > 200 ? static_cast<std::size_t>(files.rlim_cur) - 160 : 40;
    if (usable < d.connectionLimit) {
      d.connectionLimit = usable;
      d.log("open connections capped at " + std::to_string(usable) + " by the open-file limit (ulimit -n " +
            std::to_string(files.rlim_cur) + ")");
    }
  }

  error_code ec;
  const auto address = net::ip::make_address(d.settings.host, ec);
  if (ec) throw std::runtime_error("cannot listen on " + d.settings.host + ": not an IP address");
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(d.settings.port));
  d.acceptor.open(endpoint.protocol(), ec);
  if (!ec) d.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) d.acceptor.bind(endpoint, ec);
  if (!ec) d.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    throw std::runtime_error("cannot listen on " + d.settings.host + ":" + std::to_string(d.settings.port) + ": " +
                             ec.message());
  }
  d.port = d.acceptor.local_endpoint().port();
  d.started = true;
  net::dispatch(d.acceptor.get_executor(), [&d] { d.accept(); });
  for (auto& context : d.contexts) {
    d.ioThreads.emplace_back([&d, ioc = context.get()] {
      for (;;) {
        try {
          ioc->run();
          // run() returns normally once stop() has stopped the context. After an exception it may
          // be called again without a restart() and goes on with the handlers still queued.
          return;
        } catch (const std::exception& e) {  // one connection's fault must not end the server
          d.log(std::string("error in the connection loop: ") + e.what());
        }
      }
    });
  }
  return d.port;
}

// Closing, writing and taking in the pools' last replies all happen on the I/O threads, so the
// contexts are stopped last. It must not be called from a request handler: it waits for the pools
// and would wait for itself. Without a successful start() it does nothing.
void HttpServer::stop() {
  auto& d = *impl_;
  if (!d.started || d.stopped) return;
  d.stopped = true;
  // Set before the acceptor closes, so a connection still on its way in closes itself in
  // beginRequest() instead of waiting for a request.
  d.draining = true;
  {
    std::promise<void> closed;
    net::dispatch(d.acceptor.get_executor(), [&d, &closed] {
      error_code ignored;
      d.acceptRetry.cancel();
      d.acceptor.close(ignored);
      closed.set_value();
    });
    closed.get_future().wait();
  }
  const auto waitUntilEmpty = [&d](Clock::duration limit) {
    const auto until = Clock::now() + limit;
    while (d.sessionCount() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  for (auto& s : d.liveSessions()) s->drain();
  waitUntilEmpty(d.settings.drainTimeout);
  for (auto& s : d.liveSessions()) s->forceClose();
  d.workers.join();  // every handler that began has returned
  d.publicReaders.join();
  // A late reply from a worker is posted to its session, which logs it and lets go; this gives
  // those steps time to run.
  waitUntilEmpty(std::chrono::seconds(2));
  d.guards.clear();
  for (auto& c : d.contexts) c->stop();
  for (auto& t : d.ioThreads) t.join();
  d.ioThreads.clear();
  d.started = false;
}

void HttpServer::reloadTls() {
  auto& d = *impl_;
  if (d.settings.tlsCert.empty()) return;
  // Loaded before the lock is taken: a bad file throws here and leaves the old context in use, and
  // new connections do not wait for the files to be read. Running sessions hold a reference to the
  // context they began with.
  auto fresh = loadTlsContext(d.settings.tlsCert, d.settings.tlsKey);
  std::lock_guard lock(d.tlsMutex);
  d.tlsContext = std::move(fresh);
}

void HttpServer::checkTlsFiles(const std::string& cert, const std::string& key) { loadTlsContext(cert, key); }

bool HttpServer::running() const { return impl_->started; }
int HttpServer::port() const { return impl_->started ? impl_->port : 0; }
std::size_t HttpServer::openConnections() const { return impl_->table.total(); }
std::size_t HttpServer::requestsInProgress() const { return impl_->inProgress.load(); }
bool HttpServer::tls() const { return !impl_->settings.tlsCert.empty(); }

}  // namespace wompel::server
