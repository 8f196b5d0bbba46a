#pragma once
// Route dispatch by method and exact path. A new route is one more Get or
// Post line; a request that matches none is the caller's 404.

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

  // nullptr when no route takes this method and path.
  const Handler* find(std::string_view method, std::string_view path) const {
    const auto it = routes_.find(std::pair<std::string_view, std::string_view>(method, path));
    return it == routes_.end() ? nullptr : &it->second;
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
};

}  // namespace wompel::server
