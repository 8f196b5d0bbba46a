// The desktop's transfers: libcurl's multi interface, stepped once per frame.
#include <curl/curl.h>

#include <mutex>

#include "platform/Log.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpTransport.h"
#include "platform/present/device/Device.h"

namespace wompel {

namespace {

std::once_flag gCurlInit;

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return std::string(s);
}

// Returns the full byte count, since curl treats any other number as a write error and ends the
// transfer.
size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<std::string*>(user);
  r->append(data, size * count);
  return size * count;
}

// Claims every byte as consumed; without a write callback curl would print the data to stdout.
std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

}  // namespace

namespace http {

// Parses with libcurl, the library that also makes the transfer, so the host that admit judges is
// read by the same rules. A non-empty error means the other parts must not be relied on.
UrlParts splitUrl(const std::string& url) {
  UrlParts parts;
  CURLU* u = curl_url();
  if (!u) {
    parts.error = "out of memory";
    return parts;
  }
  // Flags of 0 let curl guess no scheme, so "example.com/x" is reported as malformed.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) {
    parts.error = std::string("malformed URL: ") + curl_url_strerror(rc);
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) parts.scheme = scheme;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK) parts.host = host;
    // Both strings were allocated by curl and are copied by now; curl_free accepts the null left
    // by a failed get.
    curl_free(scheme);
    curl_free(host);
    // admit compares the scheme with "http" exactly, so "HTTP" has to become lower case for the
    // credentials rule to apply to it.
    for (char& c : parts.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (parts.scheme != "http" && parts.scheme != "https") parts.error = "only http and https are supported";
  }
  curl_url_cleanup(u);
  return parts;
}

}  // namespace http

HttpSystem::HttpSystem(Log& log, HttpSettings settings) : log_(log), settings_(settings) {
  // curl's global set-up is per process, so it runs once however many systems are created, and
  // before the first handle.
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  multi_ = curl_multi_init();
}

HttpSystem::~HttpSystem() {
  // Must come before the multi handle goes away: detach still removes each easy handle from it,
  // and the requests may outlive this system.
  failAll();
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

// Sets up one easy handle and hands it to the multi handle; no data moves until step. On failure
// the request is finished here and system_ stays null, so its destructor has nothing to detach.
void HttpSystem::start(HttpRequest& r, HttpRequestOptions options, bool loopback) {
  CURL* easy = curl_easy_init();
  if (!easy || !multi_) {
    if (easy) curl_easy_cleanup(easy);
    r.finish("HTTP client unavailable");
    return;
  }
  r.easy_ = easy;
  r.maxReplyBytes_ = settings_.maxReplyBytes;

  curl_easy_setopt(easy, CURLOPT_URL, options.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect could carry the token elsewhere
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str());
  // Keeps curl from using signals for its time-outs, which would affect the whole process.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (loopback) curl_easy_setopt(easy, CURLOPT_PROXY, "");  // loopback stays on this machine
  // curl writes into the request itself, so the request must stay at its address until detach has
  // cleaned up the handle.
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r.errorBuffer_);
  // curl takes whole milliseconds: 2.5 seconds become 2500.
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(effectiveTimeout(options.timeoutSeconds) * 1000));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(effectiveTimeout(settings_.connectTimeoutSeconds) * 1000));
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &r);

  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION,
                   +[](char* data, size_t size, size_t count, void* user) -> size_t {
                     auto* req = static_cast<HttpRequest*>(user);
                     // Tested before appending, so body_ never grows past the limit: with a limit
                     // of 100 and 90 bytes held, a chunk of 20 is dropped whole. The flag lets
                     // step report the size instead of curl's general write error.
                     if (req->body_.size() + size * count > req->maxReplyBytes_) {
                       req->replyTooLarge_ = true;
                       return 0;  // aborts the transfer
                     }
                     return onBody(data, size, count, &req->body_);
                   });
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION,
                   +[](char* data, size_t size, size_t count, void* user) -> size_t {
                     auto* req = static_cast<HttpRequest*>(user);
                     std::string_view line(data, size * count);
                     if (line.starts_with("HTTP/")) {
                       req->replyHeaders_.clear();  // a new response (after 100 Continue)
                     } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
                       req->replyHeaders_.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
                     }
                     return size * count;
                   });
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &r);
  // curl calls the progress callback only when this is switched off.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION,
                   +[](void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t) -> int {
                     auto* req = static_cast<HttpRequest*>(user);
                     req->downloadTotal_ = static_cast<double>(dlTotal);
                     req->downloadNow_ = static_cast<double>(dlNow);
                     // Anything but 0 could abort the transfer.
                     return 0;
                   });
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &r);

  curl_slist* list = nullptr;
  for (const auto& [name, value] : options.headers) {
    // curl_slist_append copies the text, so the temporary string may die at once.
    list = curl_slist_append(list, (http::headerSafe(name) + ": " + http::headerSafe(value)).c_str());
  }
  if (options.method == HttpRequest::Method::Post) {
    list = curl_slist_append(list, "Expect:");  // send large bodies at once, no 100-continue round trip
    // CURLOPT_POSTFIELDS keeps only the pointer, so the body moves into the request, which lives
    // as long as the transfer. The explicit size below lets the body contain zero bytes.
    r.upload_ = std::move(options.body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.upload_.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.upload_.size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  // curl reads the list during the transfer without copying it; the request holds it until detach
  // frees it.
  r.headerList_ = list;
  if (list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

  if (curl_multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK) {
    // The multi handle did not take the easy handle, so both are released here and the pointers
    // cleared to prevent a second release.
    curl_slist_free_all(list);
    curl_easy_cleanup(easy);
    r.easy_ = nullptr;
    r.headerList_ = nullptr;
    r.finish("HTTP client could not start the transfer");
    return;
  }
  // Set only once the transfer is registered; from here on, cancel and the request's destructor go
  // through detach.
  r.system_ = this;
  active_[easy] = &r;
}

// Releases the curl side of a request without finishing it; callers do that themselves, except the
// destructor. A second call finds null pointers and does nothing.
void HttpSystem::detach(HttpRequest& request) {
  if (request.easy_) {
    CURL* easy = static_cast<CURL*>(request.easy_);
    active_.erase(easy);
    // An easy handle must leave the multi handle before it is cleaned up, and the header list is
    // freed only after the handle that refers to it.
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), easy);
    curl_easy_cleanup(easy);
  }
  if (request.headerList_) curl_slist_free_all(static_cast<curl_slist*>(request.headerList_));
  request.easy_ = nullptr;
  request.headerList_ = nullptr;
  request.system_ = nullptr;
}

void HttpSystem::closeConnections() {
  failAll();
  // The connection cache belongs to the multi handle; a fresh one starts empty.
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  multi_ = curl_multi_init();
}

void HttpSystem::step() {
  // Also skips the headless wait when there is nothing to wait for.
  if (active_.empty()) return;
  CURLM* multi = static_cast<CURLM*>(multi_);
  // Returns early on network activity, so the setting is an upper bound and not a fixed delay.
  if (settings_.headlessWaitMillis > 0) curl_multi_wait(multi, nullptr, 0, settings_.headlessWaitMillis, nullptr);
  int running = 0;
  curl_multi_perform(multi, &running);
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    auto it = active_.find(msg->easy_handle);
    if (it == active_.end()) continue;
    HttpRequest& r = *it->second;
    // Copied now because msg is no longer valid once detach removes the handle.
    const CURLcode code = msg->data.result;
    // Has to be read before detach destroys the handle. It stays 0 when no response arrived.
    curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &r.status_);
    std::string error;
    if (r.replyTooLarge_) {
      error = "reply larger than " + std::to_string(r.maxReplyBytes_) + " bytes";
    } else if (code != CURLE_OK) {
      // The request's buffer holds the more detailed text; curl may leave it empty, and then the
      // generic text for the code is used.
      error = r.errorBuffer_[0] ? std::string(r.errorBuffer_) : std::string(curl_easy_strerror(code));
    }
    // Detached first, so a finished request no longer has a handle or an entry in active_.
    detach(r);
    r.finish(std::move(error));
  }
}

// Device's reachability probe: any HTTP answer counts.
bool probeServer(const std::string& baseUrl, double timeoutSeconds) {
  // Uses a handle of its own and blocks until the answer or the time-out, sharing nothing with the
  // HttpSystem's transfers.
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  auto ms = static_cast<long>(timeoutSeconds * 1000);
  curl_easy_setopt(curl, CURLOPT_URL, baseUrl.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Asks for the headers only (a HEAD request), which is enough to see that something answers.
  curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // we run on a worker thread
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // curl reports a 404 or 500 as CURLE_OK unless told to fail on them.
  return rc == CURLE_OK;  // any HTTP status: the server answered
}


}  // namespace wompel
