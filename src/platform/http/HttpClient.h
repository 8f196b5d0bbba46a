#pragma once
// HTTP(S) client: libcurl's multi interface on the desktop (HttpCurl.cpp), the
// browser's fetch in the web build (platform/web/HttpFetch.cpp). Transfers are
// stepped by the HttpSystem once per frame (afterUpdate), so no frame ever
// waits for the network.
//
//   auto req = engine.system<HttpSystem>()->send({.method = HttpRequest::Method::Post, .url = ..., .body = ...});
//   co_await waitFor(req);
//   if (req->networkError()) log(req->error()); else use(req->status(), req->text());
//
// A status of 400 or above is a reply like any other (with its body); only a
// transfer that did not complete (no connection, name resolution, time-out,
// broken transfer, refusal) is a network error.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/EngineSystem.h"

namespace wompel {

class Log;
class HttpSystem;

struct HttpRequestOptions;

class HttpRequest {
public:
  enum class Method { Get, Post };

  ~HttpRequest();  // cancels a transfer still in flight
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Completed, failed or cancelled.
  bool isDone() const { return done_; }
  bool networkError() const { return done_ && !error_.empty(); }
  // Why the transfer failed (curl's text or the refusal); empty otherwise.
  const std::string& error() const { return error_; }
  // 0 until a status line arrived.
  long status() const { return status_; }
  bool httpError() const { return status_ >= 400; }
  const std::string& text() const { return body_; }
  // A reply header by name (any letter case), of the final response.
  std::optional<std::string> responseHeader(std::string_view name) const;
  // 0..1; 0 while the size is unknown, 1 once the request is done.
  float downloadProgress() const;
  size_t uploadSize() const { return uploadSize_; }

  // Stops the transfer; the request completes as a network error "cancelled".
  void cancel();

  // A request that failed before it was sent (no HTTP client, bad settings).
  static std::shared_ptr<HttpRequest> failed(std::string error);

private:
  friend class HttpSystem;
  struct Private {};

public:
  explicit HttpRequest(Private) {}

private:
  void finish(std::string error);

  HttpSystem* system_ = nullptr;
  void* easy_ = nullptr;        // CURL*
  void* headerList_ = nullptr;  // curl_slist*
  bool done_ = false;
  std::string error_;
  char errorBuffer_[256] = {};
  long status_ = 0;
  std::string body_;
  std::string upload_;
  size_t uploadSize_ = 0;
  std::vector<std::pair<std::string, std::string>> replyHeaders_;
  double downloadNow_ = 0;
  double downloadTotal_ = 0;
  size_t maxReplyBytes_ = 0;
  bool replyTooLarge_ = false;
};

struct HttpRequestOptions {
  HttpRequest::Method method = HttpRequest::Method::Get;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // POST: sent as is (UTF-8)
  // 0: the client's default time-out.
  double timeoutSeconds = 0;
  // The request carries the API token or a player secret: it is refused over
  // plain HTTP to any host that is not a loopback address.
  bool carriesCredentials = false;
};

struct HttpSettings {
  double defaultTimeoutSeconds = 30;
  double connectTimeoutSeconds = 10;
  // Tests: when above 0, no time-out is longer than this.
  double maxTimeoutSeconds = 0;
  size_t maxReplyBytes = 64u << 20;
  // PEM file of the certificate authorities HTTPS trusts; empty: the system's.
  std::string caFile;
  // Headless runs step frames without sleeping; with transfers in flight each
  // frame may then wait this long for network activity. 0 in windowed runs.
  int headlessWaitMillis = 0;
};

// "localhost", 127.0.0.0/8 and ::1 (with or without brackets).
bool isLoopbackHost(std::string_view host);

class HttpSystem : public EngineSystem {
public:
  HttpSystem(Log& log, HttpSettings settings = {});
  ~HttpSystem() override;  // requests still in flight fail as "HTTP client stopped"
  HttpSystem(const HttpSystem&) = delete;
  HttpSystem& operator=(const HttpSystem&) = delete;

  // Starts the transfer; it progresses in afterUpdate. A refused or malformed
  // request comes back already done, as a network error.
  std::shared_ptr<HttpRequest> send(HttpRequestOptions options);

  void afterUpdate(Engine&) override;
  // Drives the transfers once (afterUpdate does the same).
  void step();

  // Closes every connection, also the kept-alive ones, so that a server on this
  // machine that is about to stop need not wait for their idle time-out.
  // Transfers still in flight fail as "HTTP client stopped"; the client stays usable.
  void closeConnections();

  HttpSettings& settings() { return settings_; }
  size_t inFlight() const { return active_.size(); }

private:
  friend class HttpRequest;
  // The URL check and the credentials rule; false with the request finished as refused.
  bool admit(const HttpRequestOptions& options, HttpRequest& request, bool* loopback);
  // The transport's part of send (curl or fetch): the request was admitted.
  void start(HttpRequest& request, HttpRequestOptions options, bool loopback);
  void detach(HttpRequest& request);
  void failAll();
  double effectiveTimeout(double requested) const;

  Log& log_;
  HttpSettings settings_;
  void* multi_ = nullptr;  // CURLM*
  std::unordered_map<void*, HttpRequest*> active_;
};

}  // namespace wompel
