// The browser's transfers: fetch() through the page's bridge, polled once per
// frame like the desktop's curl. Same origin rules as any page script: the
// browser adds cookies of the same origin only, follows no redirect (refused),
// and the time-out covers the whole transfer.
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpTransport.h"
#include "platform/present/device/Device.h"
#include "platform/web/WebBridge.h"

namespace wompel {

namespace {
// Counting starts at 1, so handleOf never turns an id into a null pointer, which detach reads as
// "no transfer".
int gNextRequestId = 1;

// Takes over a malloc'd string from the bridge: copies it, then frees it. Null gives an empty
// string.
std::string takeString(char* text) {
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

// The request's handle in the bridge, kept in HttpRequest::easy_.
int idOf(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }
// The pointer is only a number in disguise and must never be dereferenced.
void* handleOf(int id) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(id)); }
}  // namespace

namespace http {

UrlParts splitUrl(const std::string& url) {
  UrlParts parts;
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) {
    parts.error = "malformed URL: no scheme";
    return parts;
  }
  parts.scheme = asciiLower(url.substr(0, colon));
  if (parts.scheme != "http" && parts.scheme != "https") {
    parts.error = "only http and https are supported";
    return parts;
  }
  std::string rest = url.substr(colon + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);  // user info
  if (!rest.empty() && rest.front() == '[') {
    // An IPv6 host keeps its brackets: "[::1]:80" gives "[::1]". With no ']' npos + 1 wraps to 0,
    // so the host is empty and reported below.
    parts.host = rest.substr(0, rest.find(']') + 1);
  } else {
    parts.host = rest.substr(0, rest.find(':'));
  }
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f) {
      parts.error = "malformed URL: blanks or control characters";
      return parts;
    }
  }
  if (parts.host.empty()) parts.error = "malformed URL: no host";
  return parts;
}

}  // namespace http

HttpSystem::HttpSystem(Log& log, HttpSettings settings) : log_(log), settings_(settings) {}

HttpSystem::~HttpSystem() { failAll(); }

void HttpSystem::start(HttpRequest& r, HttpRequestOptions options, bool) {
  nlohmann::json headers = nlohmann::json::object();
  // Keyed by the cleaned name, so of two headers with the same name the later one wins.
  for (const auto& [name, value] : options.headers) headers[http::headerSafe(name)] = http::headerSafe(value);
  const bool post = options.method == HttpRequest::Method::Post;
  if (post) r.upload_ = std::move(options.body);
  const int id = gNextRequestId++;
  r.maxReplyBytes_ = settings_.maxReplyBytes;
  // The time-out goes over in whole milliseconds (1.5 s becomes 1500). Invalid UTF-8 in a header
  // is replaced, as dump would otherwise throw.
  wompel_http_start(id, post ? 1 : 0, options.url.c_str(),
                    headers.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str(), r.upload_.data(),
                    r.upload_.size(), static_cast<int>(effectiveTimeout(options.timeoutSeconds) * 1000),
                    static_cast<double>(settings_.maxReplyBytes));
  r.easy_ = handleOf(id);
  r.system_ = this;
  // A plain pointer that step() dereferences, so a request has to be detached before it is
  // destroyed.
  active_[r.easy_] = &r;
  return;
}

// Does nothing more on a second call, since easy_ is null by then.
void HttpSystem::detach(HttpRequest& request) {
  if (request.easy_) {
    active_.erase(request.easy_);
    wompel_http_forget(idOf(request.easy_));
  }
  request.easy_ = nullptr;
  request.system_ = nullptr;
}

void HttpSystem::closeConnections() { failAll(); }

void HttpSystem::step() {
  if (active_.empty()) return;
  // Finished requests are gathered first, because detach erases from active_ and would invalidate
  // the iterator of the loop below.
  std::vector<HttpRequest*> done;
  for (auto& [handle, r] : active_) {
    double progress[2] = {0, 0};
    const bool finished = wompel_http_poll(idOf(handle), progress) != 0;
    r->downloadNow_ = progress[0];
    r->downloadTotal_ = progress[1];
    if (finished) done.push_back(r);
  }
  for (HttpRequest* r : done) {
    const int id = idOf(r->easy_);
    // Parsing without exceptions: broken JSON gives a value that is no object, so the error text
    // set next stands.
    nlohmann::json outcome = nlohmann::json::parse(takeString(wompel_http_outcome(id)), nullptr, false);
    std::string error = "broken reply from the browser";
    if (outcome.is_object()) {
      r->status_ = outcome.value("status", 0L);
      error = outcome.value("error", std::string());
      r->replyHeaders_.clear();
      for (const auto& h : outcome.value("headers", nlohmann::json::array()))
        if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
          r->replyHeaders_.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    }
    // Outcome and body are fetched before detach, which makes the bridge forget the id.
    r->body_.resize(wompel_http_body_size(id));
    if (!r->body_.empty()) wompel_http_body(id, r->body_.data());
    detach(*r);
    // Comes last, when status, headers and body are filled in and the request has left active_.
    r->finish(std::move(error));
  }
}

// Any HTTP answer counts; offline (navigator.onLine) is no answer. Runs on the probe's thread.
bool probeServer(const std::string& baseUrl, double timeoutSeconds) {
  // Fractions of a millisecond are cut off. Device::startProbe stores the result as the cached
  // reachability.
  return wompel_probe_server(baseUrl.c_str(), static_cast<int>(timeoutSeconds * 1000)) != 0;
}

}  // namespace wompel
