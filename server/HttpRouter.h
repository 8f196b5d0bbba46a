#pragma once
// Route dispatch by method and exact path. A new route is one more Get or
// Post line; a request that matches none goes to the fallback of the longest
// prefix it starts with, else it is the caller's 404.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "server/HttpServer.h"

namespace wompel::server {

class HttpRouter {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

  void Get(std::string path, Handler handler) { add("GET", std::move(path), std::move(handler)); }
  void Post(std::string path, Handler handler) { add("POST", std::move(path), std::move(handler)); }
  // Any method and any path under `prefix` that no route takes.
  void Fallback(std::string prefix, Handler handler) { fallbacks_[std::move(prefix)] = std::move(handler); }

  // nullptr when no route takes this method and path.
  const Handler* find(std::string_view method, std::string_view path) const {
    const auto it = routes_.find(std::pair<std::string_view, std::string_view>(method, path));
    if (it != routes_.end()) return &it->second;
    const Handler* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& [prefix, handler] : fallbacks_) {
      if (path.substr(0, prefix.size()) == prefix && prefix.size() >= bestLength) {
        best = &handler;
        bestLength = prefix.size();
      }
    }
    return best;
  }

 private:
  // Compares pairs of strings with pairs of views, so a lookup copies nothing.
  struct Less {
    using is_transparent = void;
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return std::string_view(a.first) != std::string_view(b.first)
                 ? std::string_view(a.first) < std::string_view(b.first)
                 : std::string_view(a.second) < std::string_view(b.second);
    }
  };
  void add(std::string method, std::string path, Handler handler) {
    routes_[{std::move(method), std::move(path)}] = std::move(handler);
  }
  std::map<std::pair<std::string, std::string>, Handler, Less> routes_;
  std::map<std::string, Handler> fallbacks_;
};

}  // namespace wompel::server
