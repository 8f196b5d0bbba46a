#pragma once
// The game built for the browser, served under /spielen/ from one folder.
//
// The folder is read once at start: every file in it (and in its subfolders)
// whose name is plain becomes one exact route, so no part of a request ever
// reaches the file system. Each file is kept as it is, gzip- and
// brotli-compressed, with an ETag from its content hash. The page and the
// loader name the other files with "?v=<hash>" appended (rewritten here), so
// those can be cached for good while index.html is revalidated on each visit.
//
//   /spielen            -> 301 to /spielen/ (the page's relative links need the slash)
//   /spielen/           the folder's index.html
//   /spielen/NAME       one of the folder's files
//   /spielen/config.json  made here: {"serverUrl": "<origin>/api/v2/", "apiToken": "..."}
//
// The token in config.json is the game's public client token (every copy of
// the game carries it); the players' own secrets never pass through here.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "server/HttpRouter.h"

namespace wompel::server {

class WebGame {
 public:
  static constexpr std::string_view kPath = "/spielen";
  static constexpr std::size_t kMaxFiles = 2000;
  static constexpr std::size_t kMaxBytes = 512u << 20;  // all files together, uncompressed

  // dir empty: nothing served (every /spielen path answers 404 with a German
  // message). tls: config.json names an https origin.
  WebGame(const std::string& dir, std::string apiToken, bool tls);

  bool serving() const { return !files_.empty(); }
  // What went wrong reading the folder ("" when it was read, or none was given).
  const std::string& error() const { return error_; }
  // Files skipped for their names, type or size, one line each ("" when none).
  const std::string& skipped() const { return skipped_; }
  std::size_t fileCount() const { return files_.size(); }

  void addRoutes(HttpRouter& router);

  // share/wompelcar-server/spielen, else share/wompelcar/spielen beside bin/
  // when it holds an index.html; "" otherwise.
  static std::string installedDir();
  // Chooses what to send for an Accept-Encoding value: "br", "gzip" or "".
  static std::string_view pickEncoding(std::string_view acceptEncoding, bool haveBrotli, bool haveGzip);

 private:
  struct File {
    std::string type;
    std::string hash;  // of the content as served (after the "?v=" rewriting)
    // Shared with the replies in flight; a compressed form is null when it saves nothing.
    std::shared_ptr<const std::string> plain, gzip, brotli;
    std::string securityPolicy;  // a page's names its inline scripts by hash
  };
  void load(const std::string& dir);
  void serve(const File& file, const HttpRequest& req, HttpResponse& res) const;
  void config(const HttpRequest& req, HttpResponse& res) const;

  std::string apiToken_;
  bool tls_;
  std::map<std::string, File> files_;  // by name relative to the folder ("index.html", "js/a.js")
  std::string error_;
  std::string skipped_;
};

}  // namespace wompel::server
