/*
 * Reads a folder of browser game files into memory once and serves them from there, compressed in
 * advance and under versioned names that a client may cache for a year. The constructor runs load,
 * which reads, hashes, rewrites and compresses in that order; a failure is noted in error_ and
 * leaves files_ empty. addRoutes then ties each loaded path to serve, which picks coding and cache
 * lifetime per request, while config builds its JSON from the request's headers. The handlers hold
 * this and references into files_, so the object must outlive them and files_ must stay unchanged
 * after addRoutes.
 */
#include "server/WebGame.h"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <cctype>
#include <sstream>
#include <thread>
#include <vector>

#include "server/Crypto.h"
#include "server/Gzip.h"
#include "server/JsonReply.h"
#include "server/WebPages.h"

namespace wompel::server {

namespace {

namespace fs = std::filesystem;

constexpr const char* kImmutable = "public, max-age=31536000, immutable";
constexpr std::size_t kMaxDepth = 4;
constexpr std::size_t kMaxNameLength = 128;

// The page may run its own inline scripts (by hash) and compile WebAssembly;
// everything else comes from this server.
std::string pagePolicy(const std::string& scriptHashes) {
  return "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'" + scriptHashes +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' data: blob:; "
         "connect-src 'self'; worker-src 'self' blob:; object-src 'none'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'";
}
constexpr const char* kPlainPolicy = "default-src 'none'; style-src 'self'; img-src 'self'; frame-ancestors 'none'";

struct TypeOf {
  const char* extension;
  const char* type;
  bool text;        // may name the other files (rewritten to their versioned names)
  bool compresses;  // worth compressing
};
constexpr TypeOf kTypes[] = {
    {".html", "text/html; charset=utf-8", true, true},
    {".js", "text/javascript; charset=utf-8", true, true},
    {".mjs", "text/javascript; charset=utf-8", true, true},
    {".css", "text/css; charset=utf-8", true, true},
    {".wasm", "application/wasm", false, true},
    {".data", "application/octet-stream", false, true},
    {".json", "application/json; charset=utf-8", false, true},
    {".map", "application/json; charset=utf-8", false, true},
    {".txt", "text/plain; charset=utf-8", false, true},
    {".svg", "image/svg+xml", false, true},
    {".ico", "image/x-icon", false, true},
    {".png", "image/png", false, false},
    {".jpg", "image/jpeg", false, false},
    {".webp", "image/webp", false, false},
    {".woff2", "font/woff2", false, false},
    {".ttf", "font/ttf", false, true},
    {".webmanifest", "application/manifest+json", false, true},
};
// Unknown types are still tried for compression; worthIt drops the result if it gains too little.
constexpr TypeOf kUnknownType{"", "application/octet-stream", false, true};

const TypeOf& typeOf(const std::string& name) {
  for (const TypeOf& t : kTypes) {
    // The dot belongs to the extension, so "x.mjs" does not match ".js". The comparison is
    // case-sensitive: "X.PNG" gets kUnknownType.
    const std::string_view ext = t.extension;
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0) return t;
  }
  return kUnknownType;
}

// Judges one part of a path, not a whole path. Refusing a leading dot rules out hidden files as
// well as "." and "..", and the ASCII set means a name needs no escaping in a URL or between
// quotes.
bool plainName(const std::string& part) {
  return !part.empty() && part.size() <= kMaxNameLength && part[0] != '.' &&
         std::all_of(part.begin(), part.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
         });
}

std::string brotlied(const std::string& data) {
  // The best setting takes seconds per megabyte; large files get a quicker one.
  const int quality = data.size() <= (512u << 10) ? 11 : 9;
  // size goes into the encoder as the room in the buffer and comes back as the length written,
  // hence the resize at the end. A bound of 0 means the input is too large for one; the empty
  // result makes worthIt return null, and the file is served plain.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  if (size == 0) return {};
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return {};
  }
  out.resize(size);
  return out;
}

// A compressed form that saves less than 5 % is not worth the client's work.
std::shared_ptr<const std::string> worthIt(std::string packed, std::size_t plainSize) {
  // The 5 % in whole numbers: for 1000 plain bytes, 950 packed ones give 19000 >= 19000 and are
  // dropped, 949 are kept.
  if (packed.empty() || packed.size() * 20 >= plainSize * 19) return nullptr;
  return std::make_shared<const std::string>(std::move(packed));
}

// Every quoted occurrence of `name` ("x.wasm" or 'x.wasm') gets "?v=<hash>".
bool nameVersions(std::string& text, const std::string& name, const std::string& hash) {
  bool changed = false;
  for (const char quote : {'"', '\''}) {
    // The quotes on both sides keep "x.js" from matching inside "max.js". They also mean that
    // "./x.js" is left alone, since only the exact name relative to the folder counts.
    const std::string from = quote + name + quote;
    const std::string to = quote + name + "?v=" + hash + quote;
    // The search goes on behind the inserted text. A name that already has its "?v=" no longer
    // matches, because the closing quote does not follow it directly.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
      changed = true;
    }
  }
  return changed;
}

// " 'sha256-...'" for each <script> without a src attribute and, behind
// 'unsafe-hashes', for each inline event handler (oncontextmenu="..."): the
// page's own code runs, nothing injected does.
std::string inlineScriptHashes(const std::string& html) {
  // By hand, not std::regex: its matching recurses per character, and a long script would exhaust the stack.
  std::string lower = html;
  // Lowercasing byte by byte keeps the length, so positions found in lower are valid in html too.
  // The hashes must be taken from html, as the browser hashes the text in its original case.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string hashes;
  for (std::size_t at = lower.find("<script"); at != std::string::npos; at = lower.find("<script", at + 1)) {
    const std::size_t open = lower.find('>', at);
    const std::size_t close = open == std::string::npos ? open : lower.find("</script", open);
    if (close == std::string::npos) break;
    const std::string attributes = lower.substr(at + 7, open - at - 7);
    if (attributes.find("src") != std::string::npos && attributes.find('=') != std::string::npos) continue;
    // The hash covers exactly the bytes between ">" and "</script", spaces and line breaks
    // included; one byte more or less and the browser would refuse the script.
    hashes += " 'sha256-" + sha256Base64(std::string_view(html).substr(open + 1, close - open - 1)) + "'";
  }
  std::string handlers;
  for (std::size_t at = lower.find(" on"); at != std::string::npos; at = lower.find(" on", at + 1)) {
    std::size_t p = at + 3;
    while (p < lower.size() && lower[p] >= 'a' && lower[p] <= 'z') ++p;
    // For onclick="go()" after a space, p stops at the "=", the quote is at p + 1 and the value
    // starts at p + 2, so "go()" is hashed. Anything without letters after "on", or without "="
    // and a quote right behind them, is passed over.
    if (p == at + 3 || p + 1 >= lower.size() || lower[p] != '=' || (lower[p + 1] != '"' && lower[p + 1] != '\'')) {
      continue;
    }
    const std::size_t end = lower.find(lower[p + 1], p + 2);
    if (end == std::string::npos) break;
    handlers += " 'sha256-" + sha256Base64(std::string_view(html).substr(p + 2, end - p - 2)) + "'";
  }
  // Browsers apply hashes to event handlers only when 'unsafe-hashes' is present, so it is added
  // just for pages that have some.
  if (!handlers.empty()) hashes += " 'unsafe-hashes'" + handlers;
  return hashes;
}

// Searches a comma-separated header value such as If-None-Match, ignoring blanks around the items.
// "*" in the list matches every token; an empty list matches none.
bool listed(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    const auto comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item == token || item == "*") return true;
  }
  return false;
}

// A Host header fit to put into a URL: a name or address, an optional port.
bool plainHost(const std::string& host) {
  // The length is capped before the regex runs because its matching recurses per character. The
  // longest host the pattern accepts has 259 characters (253 plus ":" and five digits), so the cap
  // refuses nothing valid.
  if (host.size() > 300) return false;
  static const std::regex pattern(R"(^([A-Za-z0-9.-]{1,253}|\[[0-9A-Fa-f:.]{2,45}\])(:[0-9]{1,5})?$)");
  return std::regex_match(host, pattern);
}

void isolationHeaders(HttpResponse& res) {
  // Cross-origin isolation: the game's threads need SharedArrayBuffer.
  res.set_header("Cross-Origin-Opener-Policy", "same-origin");
  // Browsers isolate a page only when this header and the opener policy are both there, and a
  // worker's script needs it as well. That is why every kind of reply here, errors and redirects
  // included, calls this function.
  res.set_header("Cross-Origin-Embedder-Policy", "require-corp");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
}

void notServed(const HttpRequest& req, HttpResponse& res, const char* message) {
  res.status = 404;
  isolationHeaders(res);
  // An error must not outlive its cause: after a restart with the file in place, a cached 404
  // would still hide it.
  res.set_header("Cache-Control", "no-store");
  res.set_header("Content-Security-Policy", kPlainPolicy);
  // Code that fetches a .json path gets an error it can parse; every other path gets a page for
  // people.
  if (req.path.size() > 5 && req.path.compare(req.path.size() - 5, 5, ".json") == 0) {
    res.set_content(errorJson(message), "application/json; charset=utf-8");
    return;
  }
  // message is put into the HTML as it is, so pass only fixed texts like kNoGame and kNoFile,
  // never part of a request.
  res.set_content(std::string("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
                              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                              "<title>Nicht gefunden – Valdoreck Wompel-Car</title>\n"
                              "<link rel=\"stylesheet\" href=\"/web/style.css\">\n</head>\n<body>\n<main>\n"
                              "<section class=\"karte fehler\"><h1>Nicht gefunden</h1><p>") +
                      message + "</p><p><a href=\"/\">Zur Rangliste</a></p></section>\n</main>\n</body>\n</html>\n",
                  "text/html; charset=utf-8");
}

constexpr const char* kNoGame = "Das Spiel im Browser ist auf diesem Server nicht eingerichtet.";
constexpr const char* kNoFile = "Diese Datei gehört nicht zum Spiel.";

}  // namespace

// A folder that cannot be loaded does not stop construction; the reason is left in error_. An
// empty dir skips loading and sets no error.
WebGame::WebGame(const std::string& dir, std::string apiToken, bool tls) : apiToken_(std::move(apiToken)), tls_(tls) {
  if (!dir.empty()) load(dir);
}

// Looks next to the running program: /usr/bin/x leads to /usr/share/wompelcar-server/spielen, then
// to the same under wompelcar. The first folder with an index.html wins; an empty string means
// none was found or the program's path could not be read.
std::string WebGame::installedDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  for (const char* package : {"wompelcar-server", "wompelcar"}) {
    const auto dir = exe.parent_path().parent_path() / "share" / package / "spielen";
    if (fs::is_regular_file(dir / "index.html", ec)) return dir.string();
  }
  return {};
}

// The server's preference decides: brotli comes before gzip whenever the client accepts both. An
// empty result means the plain bytes. A coding the file lacks is never returned, which serve
// relies on.
std::string_view WebGame::pickEncoding(std::string_view accept, bool haveBrotli, bool haveGzip) {
  if (haveBrotli && acceptsCoding(accept, "br")) return "br";
  if (haveGzip && acceptsCoding(accept, "gzip")) return "gzip";
  return "";
}

void WebGame::load(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error_ = "the folder " + dir + " does not exist or is no folder";
    return;
  }
  // Names and contents first; the walk never follows a symbolic link, so
  // nothing outside the folder is read.
  std::map<std::string, std::string> contents;
  std::size_t total = 0;
  auto it = fs::recursive_directory_iterator(dir, fs::directory_options::none, ec);
  if (ec) {
    error_ = "cannot read the folder " + dir + ": " + ec.message();
    return;
  }
  std::size_t skips = 0;
  // Notes the first ten skipped names with their reasons; the eleventh adds "; and more" and later
  // ones add nothing, so a huge folder cannot swell the text.
  const auto skip = [this, &skips](const std::string& name, const char* why) {
    if (++skips > 10) {
      if (skips == 11) skipped_ += "; and more";
      return;
    }
    skipped_ += (skipped_.empty() ? "" : "; ") + printable(name) + " (" + why + ")";
  };
  for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) {
      error_ = "cannot read the folder " + dir + ": " + ec.message();
      return;
    }
    const fs::directory_entry& entry = *it;
    // Lexically: fs::relative would follow a link to name its target.
    const std::string name = entry.path().lexically_relative(dir).generic_string();
    bool plain = true;
    for (const auto& part : fs::path(name)) plain = plain && plainName(part.string());
    // Must come before the two tests below: is_directory and is_regular_file follow a link and
    // would judge its target.
    if (entry.is_symlink(ec)) {
      skip(name, "a symbolic link");
      continue;
    }
    if (entry.is_directory(ec)) {
      // depth() is 0 for entries directly in dir, so folders at depths 0 to 2 are entered and
      // a/b/c/x.js is the deepest file served. A refused folder needs disable_recursion_pending,
      // or the walk would still go into it.
      if (!plain || static_cast<std::size_t>(it.depth()) + 1 >= kMaxDepth) {
        it.disable_recursion_pending();
        skip(name, "folder not served");
      }
      continue;
    }
    if (!entry.is_regular_file(ec)) continue;
    if (!plain) {
      skip(name, "name not served");
      continue;
    }
    const auto size = entry.file_size(ec);
    // ec is tested first because size means nothing after an error. The walk goes on after a
    // refusal, so a smaller file found later may still fit under kMaxBytes.
    if (ec || contents.size() >= kMaxFiles || total + size > kMaxBytes) {
      skip(name, "too many files or bytes");
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that could not be opened leaves in failed without end of file. An empty file only
    // sets the fail bit of s, so it is kept with an empty body.
    if (!in && !in.eof()) {
      skip(name, "unreadable");
      continue;
    }
    total += size;
    contents[name] = s.str();
  }
  if (!contents.count("index.html")) {
    error_ = "the folder " + dir + " has no index.html";
    return;
  }
  // Being gone before the hashing also keeps mentions of "config.json" in the other files free of
  // a version.
  contents.erase("config.json");  // made for each request

  // Hashes: files that name no other file first, then the texts that name
  // them, in rounds until none is left waiting (a cycle keeps plain names).
  std::map<std::string, std::string> hashes;
  std::vector<std::string> waiting;
  for (auto& [name, body] : contents) {
    if (typeOf(name).text) {
      waiting.push_back(name);
    } else {
      hashes[name] = sha256Hex(body).substr(0, 20);
    }
  }
  // A file's hash must cover the versions of the files it names. If index.html names "game.js" and
  // that names "game.wasm", the wasm is hashed first, round one rewrites and hashes game.js, round
  // two index.html. A changed wasm thus changes the address of game.js too; otherwise clients
  // would keep the old script for a year.
  while (!waiting.empty()) {
    std::vector<std::string> still;
    for (const std::string& name : waiting) {
      const std::string& body = contents[name];
      const bool namesWaiting = std::any_of(waiting.begin(), waiting.end(), [&](const std::string& other) {
        // A file's own name must not make it wait for itself. index.html holds up nobody, since it
        // is the entry point and never gets a version.
        return other != name && other != "index.html" &&
               (body.find('"' + other + '"') != std::string::npos || body.find('\'' + other + '\'') != std::string::npos);
      });
      if (namesWaiting) still.push_back(name);
    }
    // Nothing became ready, so further rounds would never end; clearing still finishes all that is
    // left in this pass, in name order. If a.js and b.js name each other, a.js keeps the plain
    // "b.js" while b.js gets the version of a.js.
    if (still.size() == waiting.size()) still.clear();  // a cycle
    for (const std::string& name : waiting) {
      if (std::find(still.begin(), still.end(), name) != still.end()) continue;
      std::string& body = contents[name];
      for (const auto& [other, hash] : hashes) {
        if (other != "index.html") nameVersions(body, other, hash);
      }
      // Taken after the rewriting, so that it matches the bytes served, and entered only now, so
      // that a file's mentions of itself stay plain.
      hashes[name] = sha256Hex(body).substr(0, 20);
    }
    waiting = std::move(still);
  }

  for (auto& [name, body] : contents) {
    File& f = files_[name];
    const TypeOf& type = typeOf(name);
    f.type = type.type;
    f.hash = hashes[name];
    // Every file carries the policy: a worker runs under its own script's,
    // and the server's default for a reply without one would refuse it all.
    const bool page = name.size() >= 5 && name.compare(name.size() - 5, 5, ".html") == 0;
    // The script hashes need the rewritten body: a version inserted into an inline script changes
    // its hash.
    f.securityPolicy = pagePolicy(page ? inlineScriptHashes(body) : "");
    // The move empties body, so it has to stay behind the policy above, which still reads it.
    f.plain = std::make_shared<const std::string>(std::move(body));
  }
  // Compressed once, on every core: a large data file takes a few seconds.
  std::vector<File*> work;
  for (auto& [name, f] : files_) {
    // Files of up to 256 bytes always go out plain. The pointers stay valid because files_ gets no
    // new entries while the threads run.
    if (typeOf(name).compresses && f.plain->size() > 256) work.push_back(&f);
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  // hardware_concurrency may return 0 when the number is unknown; the lower bound still gives one
  // thread.
  const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  for (unsigned t = 0; t < n; ++t) {
    threads.emplace_back([&] {
      // next++ hands each index to one thread only, so no File is written by two threads and no
      // lock is needed.
      for (std::size_t i = next++; i < work.size(); i = next++) {
        File& f = *work[i];
        f.gzip = worthIt(gzipped(*f.plain), f.plain->size());
        f.brotli = worthIt(brotlied(*f.plain), f.plain->size());
      }
    });
  }
  // The threads use local variables by reference, so load must not return before they end.
  // Afterwards serve only reads the files and needs no lock.
  for (auto& t : threads) t.join();
}

void WebGame::serve(const File& file, const HttpRequest& req, HttpResponse& res) const {
  const std::string_view coding =
      pickEncoding(req.get_header_value("Accept-Encoding"), file.brotli != nullptr, file.gzip != nullptr);
  // One strong tag per content and coding: a cache must not hand the gzip
  // bytes to a client that asked for brotli.
  const std::string etag = "\"" + file.hash + (coding.empty() ? "" : "-" + std::string(coding)) + "\"";
  // Only the current hash earns the long lifetime. A request with an old "v" still gets today's
  // content, but with no-cache; otherwise a client could keep the new bytes under an old version's
  // address for a year.
  const bool versioned = queryValue(req.target, "v") == file.hash;

  isolationHeaders(res);
  res.set_header("ETag", etag);
  // Tells caches that the reply depends on Accept-Encoding, also when the plain form is sent.
  res.set_header("Vary", "Accept-Encoding");
  res.set_header("Cache-Control", versioned ? kImmutable : "no-cache");
  res.set_header("Content-Security-Policy", file.securityPolicy);

  const std::string given = req.get_header_value("If-None-Match");
  // A proxy may have weakened the tag to W/"...", and If-None-Match compares weakly, so both forms
  // count. The headers set above go out with the 304 as well.
  if (!given.empty() && (listed(given, etag) || listed(given, "W/" + etag))) {
    res.status = 304;
    return;
  }
  res.status = 200;
  if (!coding.empty()) res.set_header("Content-Encoding", std::string(coding));
  // No null pointer gets here: pickEncoding names a coding only if serve reported that form as
  // present.
  res.set_shared_content(coding == "br" ? file.brotli : coding == "gzip" ? file.gzip : file.plain, file.type);
}

void WebGame::config(const HttpRequest& req, HttpResponse& res) const {
  isolationHeaders(res);
  // Made from the request: private, so no shared cache hands one client's origin to another.
  res.set_header("Cache-Control", "no-cache, private");
  const std::string host = req.get_header_value("Host");
  // The header ends up in serverUrl, so a missing or malformed one is refused instead of giving
  // the game an unusable address.
  if (!plainHost(host)) {
    res.status = 400;
    res.set_content(errorJson("missing or malformed Host header"), "application/json; charset=utf-8");
    return;
  }
  // Behind a proxy that ends TLS the page is https although this server is not.
  const bool https = tls_ || req.get_header_value("X-Forwarded-Proto") == "https";
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["serverUrl"] = (https ? "https://" : "http://") + host + "/api/v2/";
  j["apiToken"] = apiToken_;
  res.status = 200;
  res.set_content(dumpJson(j), "application/json; charset=utf-8");
}

void WebGame::addRoutes(HttpRouter& router) {
  const std::string base(kPath);
  // Without a game the same addresses are still registered, so a visitor reads that it is not set
  // up here.
  if (!serving()) {
    const HttpRouter::Handler absent = [](const HttpRequest& req, HttpResponse& res) { notServed(req, res, kNoGame); };
    router.Get(base, absent);
    router.Fallback(base + "/", absent);
    return;
  }
  router.Get(base, [base](const HttpRequest&, HttpResponse& res) {
    res.status = 301;
    isolationHeaders(res);
    // The final slash matters: without it the browser would look for relative names such as
    // "game.js" beside the folder, not in it.
    res.set_header("Location", base + "/");
    res.set_header("Cache-Control", "no-cache");
    res.set_content("", "text/plain; charset=utf-8");
  });
  for (const auto& entry : files_) {
    const File& file = entry.second;
    const auto handler = [this, &file](const HttpRequest& req, HttpResponse& res) { serve(file, req, res); };
    router.Get(base + "/" + entry.first, handler);
    // The start page answers under two addresses, the bare folder and its file name, with the same
    // tag and policy.
    if (entry.first == "index.html") router.Get(base + "/", handler);
  }
  router.Get(base + "/config.json", [this](const HttpRequest& req, HttpResponse& res) { config(req, res); });
  // Takes the paths below the folder that belong to no loaded file, including those load skipped.
  router.Fallback(base + "/", [](const HttpRequest& req, HttpResponse& res) { notServed(req, res, kNoFile); });
}

}  // namespace wompel::server
