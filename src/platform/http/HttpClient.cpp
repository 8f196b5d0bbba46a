/*
 * Takes a request from send to its finished state, apart from the work of the transport. send
 * creates the shared request, admit checks the URL and the credentials rule, and only an admitted
 * request goes on to start; a refused one is returned already finished. The caller owns the
 * request while the system holds a plain pointer to it in active_, so cancel and the destructor
 * detach it before that pointer could dangle. finish records the outcome, and an empty error there
 * means the transfer completed.
 */
#include "platform/http/HttpClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <utility>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/http/HttpTransport.h"

namespace wompel {

std::string http::headerSafe(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

bool isLoopbackHost(std::string_view host) {
  // inet_pton accepts no brackets, so "[::1]" is cut down to "::1" first.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (equalsIgnoreCase(host, "localhost")) return true;
  const std::string h(host);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

// ---- HttpRequest ----

HttpRequest::~HttpRequest() {
  if (system_) system_->detach(*this);
}

std::optional<std::string> HttpRequest::responseHeader(std::string_view name) const {
  for (const auto& [key, value] : replyHeaders_) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return std::nullopt;
}

float HttpRequest::downloadProgress() const {
  if (done_) return 1.0f;
  // A total of 0 means the size is not known yet; returning here also avoids dividing by it.
  if (downloadTotal_ <= 0) return 0.0f;
  return static_cast<float>(std::clamp(downloadNow_ / downloadTotal_, 0.0, 1.0));
}

void HttpRequest::cancel() {
  if (done_) return;
  if (system_) system_->detach(*this);
  finish("cancelled");
}

std::shared_ptr<HttpRequest> HttpRequest::failed(std::string error) {
  auto r = std::make_shared<HttpRequest>(Private{});
  // networkError needs a non-empty error, so an empty one is replaced or the request would look
  // successful.
  r->finish(error.empty() ? std::string("failed") : std::move(error));
  return r;
}

void HttpRequest::finish(std::string error) {
  error_ = std::move(error);
  done_ = true;
}

// ---- HttpSystem ----

double HttpSystem::effectiveTimeout(double requested) const {
  // With the default of 30 and a maximum of 5, a request for 0 gives 5 and a request for 2 stays
  // 2.
  double t = requested > 0 ? requested : settings_.defaultTimeoutSeconds;
  if (settings_.maxTimeoutSeconds > 0) t = std::min(t, settings_.maxTimeoutSeconds);
  return t;
}

std::shared_ptr<HttpRequest> HttpSystem::send(HttpRequestOptions options) {
  auto request = std::make_shared<HttpRequest>(HttpRequest::Private{});
  HttpRequest& r = *request;
  // Taken here because the options, body included, are moved into start below.
  r.uploadSize_ = options.body.size();
  bool loopback = false;
  if (admit(options, r, &loopback)) start(r, std::move(options), loopback);
  return request;
}

bool HttpSystem::admit(const HttpRequestOptions& options, HttpRequest& r, bool* loopback) {
  const http::UrlParts url = http::splitUrl(options.url);
  if (!url.error.empty()) {
    log_.warn("HTTP: " + url.error);
    r.finish(url.error);
    return false;
  }
  *loopback = isLoopbackHost(url.host);
  // Checked before any connection exists, so nothing leaves the machine.
  if (options.carriesCredentials && url.scheme == "http" && !*loopback) {
    std::string why = "refused to send credentials over plain HTTP to " + url.host + " (use https)";
    log_.warn("HTTP: " + why);
    r.finish(std::move(why));
    return false;
  }
  return true;
}

void HttpSystem::afterUpdate(Engine&) { step(); }

void HttpSystem::failAll() {
  // detach erases the entry from active_, which ends the loop; begin() is fetched anew each round
  // because the erase invalidates the old iterator.
  while (!active_.empty()) {
    HttpRequest* r = active_.begin()->second;
    detach(*r);
    r->finish("HTTP client stopped");
  }
}

}  // namespace wompel
