/*
 * Renders the public ranking, level and player pages as HTML, and the same data as JSON, from the
 * score store and the score service. The constructor reads the level grounds and then the static
 * assets into memory, and addRoutes turns both the renderers and the assets into routes. A dynamic
 * request passes through serve, which looks for a kept reply under the full target and the
 * service's write count, and runs the renderer only on a miss. Renderers return a finished string
 * and signal a missing thing by throwing ApiError or setting the status. The small helpers at the
 * top do the escaping and formatting for them.
 */
#include "server/WebPages.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "net/protocol/TextRules.h"
#include "server/Gzip.h"
#include "server/JsonReply.h"

namespace wompel::server {

namespace {

using Json = nlohmann::ordered_json;

// Only the server's own files; a style attribute or an inline script would be refused too.
constexpr const char* kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
// Long enough for a proxy to absorb a rush, short enough that a new record shows at once.
constexpr const char* kCachePolicy = "public, max-age=5";

// The game's pictures the pages use, served under /web/bild/.
constexpr const char* kPictures[] = {
    "car_chassis",          "car_wheel_0",         "car_topbox_paint0",  "ui_kronkorken",
    "map_card_medal",       "map_card_flag",       "map_town_open",      "map_landmark_brauerei",
    "map_landmark_velmarn", "map_landmark_trier",  "map_landmark_saarbruecken", "map_landmark_karlsruhe",
    "map_landmark_heidelberg", "map_landmark_mannheim", "map_landmark_mainz", "map_landmark_frankfurt",
};

// Gives nullopt only when the file cannot be opened. An empty file yields an empty string:
// streaming it sets the fail bit on s, which nothing looks at, and str() still works.
std::optional<std::string> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets the headers that pages, JSON, assets and errors share. Only a 200 may be kept by a browser
// or proxy; any other status is no-store, so a 404 for a player who registers a moment later does
// not linger outside this server.
void reply(HttpResponse& res, int status, std::string body, const char* type) {
  res.status = status;
  res.set_header("Cache-Control", status == 200 ? kCachePolicy : "no-store");
  res.set_header("Content-Security-Policy", kSecurityPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_content(std::move(body), type);
}

// A kept reply, compressed where the client takes it, sent from where it is kept.
void reply(HttpResponse& res, const std::shared_ptr<const CachedReply>& kept, bool gzipOk) {
  // An empty gzipped string means there is no compressed form, so the plain body goes out even to
  // a client that takes gzip.
  const bool gz = gzipOk && !kept->gzipped.empty();
  // The body is left empty here because the next call supplies it; this one is needed for the
  // status and the common headers.
  reply(res, kept->status, {}, kept->type.c_str());
  // The aliasing constructor points at one string inside the kept reply but shares ownership of
  // the whole reply. If the cache drops the entry while it is being sent, the bytes stay valid
  // until the last sender lets go, and nothing is copied.
  res.set_shared_content(std::shared_ptr<const std::string>(kept, gz ? &kept->gzipped : &kept->body), kept->type);
  if (gz) res.set_header("Content-Encoding", "gzip");
  // Set on the plain answer too whenever a gzip form exists. Otherwise a proxy could store one
  // form and hand it to a client that asked for the other.
  if (!kept->gzipped.empty()) res.set_header("Vary", "Accept-Encoding");
}

// Rendered pages kept: enough for every level, the first ranking pages and
// the searches of a busy minute; a replay is some hundred KiB.
constexpr std::size_t kCachedReplies = 1024;
constexpr std::size_t kCachedBytes = 64u << 20;

// serve compares its type argument with this text to decide between an HTML error page and a JSON
// error, so HTML routes have to pass exactly this value.
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

// A file of the pages, its gzip form made once at start.
std::shared_ptr<const CachedReply> keptFile(std::string body, const char* type) {
  auto kept = std::make_shared<CachedReply>();
  kept->type = type;
  kept->body = std::move(body);
  // Small bodies are not worth compressing. For larger ones the gzip form is dropped again when it
  // is not shorter than the body; reply reads the empty string as "plain only".
  if (kept->body.size() >= PublicCache::kGzipFrom) {
    kept->gzipped = gzipped(kept->body);
    if (kept->gzipped.size() >= kept->body.size()) kept->gzipped.clear();
  }
  return kept;
}

// "levelSaarbrücken" -> "Saarbrücken"
std::string townName(const LevelFacts& level) {
  // rfind with position 0 can match only at the start, so this is a prefix test. A scene name
  // without the prefix falls back to the level's own id.
  return level.scene.rfind("level", 0) == 0 ? level.scene.substr(5) : level.level;
}

// "Saarbrücken" -> "saarbruecken", as the landmark pictures are named.
std::string pictureId(std::string_view town) {
  // Works on UTF-8 bytes. The German umlauts and ß are two bytes starting with 0xC3, so the second
  // byte picks the spelling: ü is C3 BC and becomes "ue". Upper and lower case umlauts give the
  // same letters. Spaces, hyphens and other characters are left out, since the result becomes part
  // of a file name.
  std::string id;
  for (std::size_t i = 0; i < town.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(town[i]);
    if (c == 0xC3 && i + 1 < town.size()) {
      // The increment consumes the second byte even when no case matches, so an accented letter
      // such as é vanishes whole instead of leaving half a character behind.
      switch (static_cast<unsigned char>(town[++i])) {
        case 0xA4: case 0x84: id += "ae"; break;
        case 0xB6: case 0x96: id += "oe"; break;
        case 0xBC: case 0x9C: id += "ue"; break;
        case 0x9F: id += "ss"; break;
        default: break;
      }
    } else if (std::isalnum(c)) {
      id += static_cast<char>(std::tolower(c));
    }
  }
  return id;
}

// "Max#1234" gives "Max". Without a '#', find returns npos and substr keeps the whole name.
std::string typedName(std::string_view nickname) { return std::string(nickname.substr(0, nickname.find('#'))); }

// Reads a page number from a query and never fails: empty text, "3x", "0", "-2" and a number too
// big for 64 bits all give 1. The parse has to reach the end of the text, which is what turns "3x"
// away.
std::int64_t pageNumber(const std::string& text) {
  std::int64_t n = 1;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || p != text.data() + text.size() || n < 1) return 1;
  // The upper limit protects the callers, who multiply (page - 1) by the page size to get an
  // offset. At one billion a signed 64-bit product has room for a factor of about nine billion.
  return std::min<std::int64_t>(n, 1'000'000'000);
}

// Long enough for any real name; a longer search cannot match and costs a scan.
std::string searchText(const HttpRequest& req, const char* name) {
  std::string s = queryValue(req.target, name);
  if (s.size() > 64) s.resize(64);
  return s;
}

// The link carries the full nickname, the visible text splits it at the '#'. "Max#1234" links to
// name=Max%231234; an unencoded '#' would start a fragment, and the browser would not send the
// rest to the server. The suffix keeps its '#' and is empty when the nickname has none.
std::string playerLink(std::string_view nickname) {
  const std::string name = typedName(nickname);
  const std::string suffix = nickname.size() > name.size() ? std::string(nickname.substr(name.size())) : "";
  return "<a class=\"spieler\" href=\"/spieler?name=" + urlEncode(nickname) + "\">" + escapeHtml(name) +
         "<span class=\"kennung\">" + escapeHtml(suffix) + "</span></a>";
}

// A level's best runs: place, player, points, date.
std::string runTable(const std::vector<LevelRun>& runs) {
  std::string t =
      "<table class=\"liste\"><thead><tr><th class=\"platz\">Platz</th><th>Spieler</th><th class=\"zahl\">Punkte</th>"
      "<th class=\"datum\">Datum</th></tr></thead><tbody>\n";
  // Places are counted from the position in the list, so the runs must arrive best first. Two runs
  // with equal points still get consecutive places.
  int place = 0;
  for (const LevelRun& run : runs) {
    t += "<tr><td class=\"platz\">" + std::to_string(++place) + "</td><td>" + playerLink(run.nickname) +
         "</td><td class=\"zahl\">" + germanNumber(run.points) +
         // A run the server could not run again is listed, marked, and never replayed.
         (run.verified ? "" : " <span class=\"ungeprueft\" title=\"Diese Fahrt wurde nicht nachgeprüft\">(ungeprüft)</span>") +
         "</td><td class=\"datum\">" + germanDate(run.savedAt) + "</td></tr>\n";
  }
  return t + "</tbody></table>\n";
}

std::string capIcon() { return "<img class=\"kk\" src=\"/web/bild/ui_kronkorken.svg\" alt=\"\" width=\"18\" height=\"18\">"; }

// gameLink: where the game in the browser is served ("" when it is not).
std::string layout(std::string_view title, std::string_view active, const std::string& body,
                   std::string_view script = {}, std::string_view gameLink = {}) {
  // Only the title is escaped here. The body, script and gameLink go in as they are, so callers
  // must have escaped any player or level text in the body already. The reserve leaves about 2 KiB
  // for the frame around it.
  std::string h;
  h.reserve(body.size() + 2048);
  h += "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  h += escapeHtml(title);
  h += " – Valdoreck Wompel-Car</title>\n<link rel=\"stylesheet\" href=\"/web/style.css\">\n"
       "<link rel=\"icon\" href=\"/web/bild/ui_kronkorken.svg\" type=\"image/svg+xml\">\n";
  // The script is linked rather than written inline because the security policy accepts only
  // scripts from this server. With defer it runs after the document is parsed, so the elements it
  // looks for exist.
  if (!script.empty()) {
    h += "<script src=\"";
    h += script;
    h += "\" defer></script>\n";
  }
  h += "</head>\n<body>\n<header class=\"kopf\"><a class=\"marke\" href=\"/\">"
       "<img src=\"/web/bild/car_chassis.svg\" alt=\"\" width=\"80\" height=\"14\">"
       "<span>Valdoreck <b>Wompel-Car</b></span></a>\n<nav>";
  // Marks the tab whose id equals active. Pages that belong to no tab, such as a player or an
  // error page, pass "" and so highlight none.
  const auto tab = [&](std::string_view id, std::string_view href, std::string_view label) {
    h += "<a href=\"";
    h += href;
    h += "\"";
    if (active == id) h += " class=\"aktiv\" aria-current=\"page\"";
    h += ">";
    h += label;
    h += "</a>";
  };
  tab("rangliste", "/", "Rangliste");
  tab("level", "/level", "Level");
  if (!gameLink.empty()) tab("spielen", gameLink, "Im Browser spielen");
  h += "</nav></header>\n<main>\n";
  h += body;
  h += "</main>\n<footer>Valdoreck Wompel-Car · Bestenlisten des Spiels</footer>\n</body>\n</html>\n";
  return h;
}

// The message is escaped because serve passes exception texts through here. Being a free function
// it has no game link to hand on, so error pages come without the browser game tab.
std::string errorPage(int status, std::string_view message) {
  std::string body = "<section class=\"karte fehler\"><h1>";
  body += status == 404 ? "Nicht gefunden" : "Fehler";
  body += "</h1><p>";
  body += escapeHtml(message);
  body += "</p><p><a href=\"/\">Zur Rangliste</a></p></section>\n";
  return layout(status == 404 ? "Nicht gefunden" : "Fehler", "", body);
}

}  // namespace

// Escapes both kinds of quote as well as the markup characters, so the result can stand in element
// text and in a quoted attribute. A NUL byte becomes U+FFFD, the replacement character. UTF-8
// sequences pass through untouched, as their bytes match no case.
std::string escapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\0': out += "\xEF\xBF\xBD"; break;
      default: out += c;
    }
  }
  return out;
}

// Encodes byte by byte and leaves only letters, digits and "-._~" as they are: "ü" becomes %C3%BC
// and a space %20. The output holds no quote, ampersand or angle bracket, which is why the pages
// put it into href attributes without escapeHtml.
std::string urlEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    // The cast matters twice: isalnum is undefined for negative values, and with a signed char a
    // byte above 0x7F would shift to a negative index into kHex.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Returns the decoded value of the first pair with this name. A missing name, a name without '='
// and an empty value all give "", so callers cannot tell them apart. Names are compared undecoded.
std::string queryValue(std::string_view target, std::string_view name) {
  const auto q = target.find('?');
  if (q == std::string_view::npos) return {};
  std::string_view rest = target.substr(q + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    const auto eq = pair.find('=');
    if (pair.substr(0, eq) != name) continue;
    std::string value(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // Must come before the percent decoding. "a+b%2Bc" first becomes "a b%2Bc" and then "a b+c";
    // in the other order the real plus sign would turn into a space too.
    std::replace(value.begin(), value.end(), '+', ' ');
    return percentDecode(value);
  }
  return {};
}

std::string germanNumber(std::int64_t n) {
  // Subtracting from zero in unsigned arithmetic gives the right magnitude even for the smallest
  // 64-bit value, whose plain negation would overflow.
  const auto magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  const std::string digits = std::to_string(magnitude);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in wherever the number of digits still to come is a multiple of three. For
    // 1234567 that is at i = 1 (six left) and i = 4 (three left), giving 1.234.567. The test i > 0
    // keeps 123 from becoming ".123".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string germanDate(std::int64_t unixSeconds) {
  // Zero and negative times count as "no date" and show a dash.
  if (unixSeconds <= 0) return "–";
  // floor cuts the time to whole days in UTC, not in local time: 86399 is still 01.01.1970 and
  // 86400 is 02.01.1970.
  const std::chrono::sys_days day{std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{unixSeconds}})};
  const std::chrono::year_month_day ymd{day};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02u.%02u.%04d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()));
  return buf;
}

// Expects a path without its query; "/?seite=2" would not match. The prefixes end in a slash so
// that a name like "/levelx" stays outside. A path can be public here and still have no route. A
// new route in addRoutes that should be public needs its path covered here as well.
bool WebPages::isPublicPath(std::string_view path) {
  return path == "/" || path == "/level" || path.rfind("/level/", 0) == 0 || path == "/spieler" ||
         path.rfind("/web/", 0) == 0 || path.rfind("/api/v2/public/", 0) == 0 || path == "/favicon.ico" ||
         path == "/spielen" || path.rfind("/spielen/", 0) == 0;
}

std::string WebPages::defaultWebDir() {
  // The environment variable wins and is taken without looking into the folder; set but empty
  // counts as not set.
  if (const char* env = std::getenv("WOMPEL_WEB_DIR"); env && *env) return env;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // The server's package, else the game's data package (for the embedded server).
    for (const char* package : {"wompelcar-server", "wompelcar"}) {
      // Goes from the program up past its bin folder: /usr/bin/NAME leads to
      // /usr/share/wompelcar-server/web. A folder counts only if it holds replay.js, the same mark
      // the constructor checks.
      const auto installed = exe.parent_path().parent_path() / "share" / package / "web";
      if (std::filesystem::is_regular_file(installed / "replay.js", ec)) return installed.string();
    }
  }
#ifdef WOMPEL_SOURCE_DIR
  // Nothing installed was found: use the source tree when the build names one, otherwise a path
  // relative to the working directory.
  return std::string(WOMPEL_SOURCE_DIR) + "/server/web";
#else
  return "server/web";
#endif
}

// The store parameter is moved from, so the cache asks the member store_ instead. Members are
// initialised in the order of their declaration, so store_ has to be declared before cache_.
WebPages::WebPages(std::shared_ptr<ScoreStore> store, ScoreService& service, std::string webDir,
                   std::string levelDataDir)
    : store_(std::move(store)),
      service_(service),
      cache_(kCachedReplies, kCachedBytes, store_->sharedWithOtherServers()) {
  std::error_code ec;
  // A folder without replay.js is replaced by the default one rather than reported. The error_code
  // overload keeps an unreadable path from throwing.
  if (webDir.empty() || !std::filesystem::is_regular_file(std::filesystem::path(webDir) / "replay.js", ec)) {
    webDir = defaultWebDir();
  }
  if (levelDataDir.empty()) levelDataDir = LevelData::defaultDir();
  // Has to run before loadAssets: it fills sceneryPictures_, the names of the extra pictures that
  // loadAssets then reads from disk.
  loadGrounds(levelDataDir);
  loadAssets(webDir, levelDataDir);
}

void WebPages::loadAssets(const std::string& webDir, const std::string& levelDataDir) {
  namespace fs = std::filesystem;
  for (const auto& [file, type] : {std::pair{"replay.js", "text/javascript; charset=utf-8"},
                                   std::pair{"style.css", "text/css; charset=utf-8"}}) {
    // A missing file simply gets no entry, and as addRoutes makes one route per entry, no route
    // either.
    if (auto body = readFile(fs::path(webDir) / file)) assets_["/web/" + std::string(file)] = keptFile(*body, type);
  }
  // The sprites folder is a sibling of the level data folder: "data/levels" leads to
  // "data/sprites". With a slash at the end parent_path would only strip the slash and look inside
  // the level folder.
  const fs::path sprites = fs::path(levelDataDir).parent_path() / "sprites";
  // A set, because a scenery picture may also be in the fixed list and should be read and
  // compressed once.
  std::set<std::string> names(std::begin(kPictures), std::end(kPictures));
  names.insert(sceneryPictures_.begin(), sceneryPictures_.end());
  for (const std::string& name : names) {
    const std::string file = name + ".svg";
    auto body = readFile(fs::path(webDir) / "bild" / file);
    // The web folder's own picture wins; the game's sprite is the fallback.
    if (!body) body = readFile(sprites / file);
    if (body) assets_["/web/bild/" + file] = keptFile(*body, "image/svg+xml");
  }
}

void WebPages::loadGrounds(const std::string& levelDataDir) {
  const auto text = readFile(std::filesystem::path(levelDataDir) / "grounds.json");
  if (!text) return;  // the replay then draws the car on a plain line
  try {
    const auto j = nlohmann::json::parse(*text);
    for (const auto& [scene, ground] : j.at("levels").items()) {
      // Kept as text under the scene name, not the level id; replayJson looks it up by scene and
      // parses it again for each reply it renders.
      grounds_[scene] = ground.dump();
      // The replay draws the level's scenery pictures; only plain sprite names become files to serve.
      const auto take = [this](const nlohmann::json& name) {
        // An absent "sprite" arrives here as null through the value() defaults below, and is
        // passed over like anything else that is not a string.
        if (!name.is_string()) return;
        const std::string n = name.get<std::string>();
        if (!n.empty() && n.size() <= 64 && std::all_of(n.begin(), n.end(), [](char c) {
              return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            })) {
          sceneryPictures_.insert(n);
        }
      };
      if (!ground.contains("scenery")) continue;
      const auto& scenery = ground["scenery"];
      for (const auto& l : scenery.value("layers", nlohmann::json::array())) take(l.value("sprite", nlohmann::json()));
      for (const auto& p : scenery.value("props", nlohmann::json::array())) take(p.value("sprite", nlohmann::json()));
      for (const auto& c : scenery.value("cloudSprites", nlohmann::json::array())) take(c);
      if (scenery.contains("gate")) take(scenery["gate"].value("sprite", nlohmann::json()));
    }
  } catch (const nlohmann::json::exception&) {
    // One malformed entry discards everything read so far, so there is never a half-filled set of
    // grounds. The pages keep working, and replayJson sends null as the ground.
    grounds_.clear();
    sceneryPictures_.clear();
  }
}

// Tells whether a request can be answered without rendering. Assets are looked up by path, so a
// query does not matter; rendered replies by the whole target at the current write count. The
// answer holds only for this moment, as a write right after it outdates the kept reply.
bool WebPages::answersFromMemory(const HttpRequest& req) const {
  if (req.method != "GET" && req.method != "HEAD") return false;
  return assets_.count(req.path) > 0 || cache_.find(req.target, service_.changes()) != nullptr;
}

// Every page and public reply is the same for everybody: kept by the whole
// target (path and query) at the service's write count it was rendered at.
// A storage failure is answered, never kept.
template <typename Render>
void WebPages::serve(const HttpRequest& req, HttpResponse& res, const char* type, Render render) {
  const bool gzipOk = acceptsGzip(req);
  // Read before rendering on purpose. If a score is written while the page is being built, the
  // page is stored under the old count and the next request renders afresh. Read afterwards, the
  // count could label old content as current.
  const std::uint64_t stamp = service_.changes();
  if (const auto kept = cache_.find(req.target, stamp)) return reply(res, kept, gzipOk);
  int status = 200;
  std::string body;
  const bool html = std::string_view(type) == kHtml;
  try {
    body = render(req, status);
  } catch (const ApiError& e) {
    // An ApiError is a proper answer, for instance a 404 for an unknown player. It falls through
    // to the cache below and is kept with its status until the next write.
    status = e.status;
    body = html ? errorPage(e.status, e.what()) : errorJson(e.what());
  } catch (const std::exception&) {
    // Returns before the put below, so the next request tries the storage again.
    return reply(res, 503,
                 html ? errorPage(503, "Die Bestenlisten sind gerade nicht erreichbar. Bitte gleich noch einmal.")
                      : errorJson("storage unavailable, try again"),
                 type);
  }
  // The first request is answered from the kept reply as well, so it gets the same headers and
  // compression as later ones.
  reply(res, cache_.put(req.target, stamp, status, type, std::move(body)), gzipOk);
}

void WebPages::addRoutes(HttpRouter& router) {
  // Wraps a renderer into a route handler. The handlers hold this, so the WebPages object must
  // outlive the router's use of them.
  const auto page = [this](auto render) {
    return [this, render](const HttpRequest& req, HttpResponse& res) { serve(req, res, kHtml, render); };
  };
  // JSON renderers get no status to set; they report a failure by throwing ApiError. Capturing
  // render by reference is fine in the inner lambda, as serve calls it before returning.
  const auto json = [this](auto render) {
    return [this, render](const HttpRequest& req, HttpResponse& res) {
      serve(req, res, kJson, [&render](const HttpRequest& r, int&) { return render(r); });
    };
  };
  router.Get("/", page([this](const HttpRequest& req, int&) { return rankingPage(req); }));
  router.Get("/level", page([this](const HttpRequest&, int&) { return levelsPage(); }));
  // Each level gets its own exact route, so levelPage never sees an unknown level. The handler
  // keeps a reference to the list's element, so the level list must stay in place and unchanged
  // while the routes are in use.
  for (const LevelFacts& level : service_.levels().levels()) {
    router.Get("/level/" + level.level,
               page([this, &level](const HttpRequest&, int&) { return levelPage(level); }));
  }
  router.Get("/spieler", page([this](const HttpRequest& req, int& status) { return playerPage(req, status); }));
  router.Get("/api/v2/public/ranking", json([this](const HttpRequest& req) { return rankingJson(req); }));
  router.Get("/api/v2/public/levels", json([this](const HttpRequest&) { return levelsJson(); }));
  router.Get("/api/v2/public/player", json([this](const HttpRequest& req) { return playerJson(req); }));
  router.Get("/api/v2/public/replay", json([this](const HttpRequest& req) { return replayJson(req); }));
  // Not a structured binding: clang 14 (the fuzz build) cannot capture one.
  for (const auto& entry : assets_) {
    // The handler holds its own shared pointer to the asset, so it does not depend on the assets_
    // map later on.
    router.Get(entry.first, [asset = entry.second](const HttpRequest& req, HttpResponse& res) {
      reply(res, asset, acceptsGzip(req));
    });
  }
  // Browsers ask for this path by themselves; it gets the same kept picture as the icon link in
  // the page head.
  if (const auto it = assets_.find("/web/bild/ui_kronkorken.svg"); it != assets_.end()) {
    router.Get("/favicon.ico", [asset = it->second](const HttpRequest& req, HttpResponse& res) {
      reply(res, asset, acceptsGzip(req));
    });
  }
}

// -- pages ------------------------------------------------------------------

std::string WebPages::rankingPage(const HttpRequest& req) {
  const std::string search = searchText(req, "suche");
  const std::int64_t page = pageNumber(queryValue(req.target, "seite"));
  // Pages count from 1, the store's offset from 0, so page 1 starts at row 0.
  const RankingSlice slice = store_->rankingSlice((page - 1) * kPageSize, kPageSize, search);
  // Rounds up: if a page held 50 rows, 101 players would give (101 + 49) / 50 = 3 pages. An empty
  // ranking still counts as one page.
  const std::int64_t pages = std::max<std::int64_t>(1, (slice.total + kPageSize - 1) / kPageSize);

  std::string b;
  b.reserve(16384);
  b += "<section class=\"karte\">\n<h1>Rangliste</h1>\n"
       "<form class=\"suche\" method=\"get\" action=\"/\" role=\"search\">"
       "<label for=\"suche\">Spieler suchen</label>"
       "<input id=\"suche\" name=\"suche\" type=\"search\" maxlength=\"64\" placeholder=\"Name\" value=\"";
  b += escapeHtml(search);
  b += "\"><button type=\"submit\">Suchen</button></form>\n";
  if (!search.empty()) {
    b += "<p class=\"hinweis\">" + germanNumber(slice.total) + " Spieler" +
         " mit „" + escapeHtml(search) + "“ im Namen · <a href=\"/\">alle zeigen</a></p>\n";
  }
  if (slice.rows.empty()) {
    b += "<p class=\"leer\">";
    b += search.empty() ? "Noch niemand in der Rangliste. Fahr los!" : "Kein Spieler gefunden.";
    b += "</p>\n";
  } else {
    b += "<table class=\"liste rangliste\">\n<thead><tr><th class=\"platz\">Platz</th><th>Spieler</th>"
         "<th class=\"zahl\">Geld</th></tr></thead>\n<tbody>\n";
    for (const RankedRow& row : slice.rows) {
      b += "<tr";
      // Uses the row's own rank, not its position in the table, so the first hit of a search is
      // not dressed up as a winner.
      if (row.rank <= 3) b += " class=\"podest p" + std::to_string(row.rank) + "\"";
      b += "><td class=\"platz\">" + germanNumber(row.rank) + "</td><td>" + playerLink(row.nickname) +
           "</td><td class=\"zahl\">" + germanNumber(row.money) + capIcon() + "</td></tr>\n";
    }
    b += "</tbody>\n</table>\n";
  }
  if (pages > 1) {
    // Carries the search along to the neighbouring pages. The ampersand is written as an entity
    // because the text lands inside an href attribute.
    const std::string extra = search.empty() ? "" : "&amp;suche=" + urlEncode(search);
    b += "<nav class=\"seiten\" aria-label=\"Seiten\">";
    if (page > 1) b += "<a rel=\"prev\" href=\"/?seite=" + std::to_string(page - 1) + extra + "\">« Zurück</a>";
    // min keeps the label sensible when a request names a page past the end: page 9 of 3 reads as
    // page 3.
    b += "<span>Seite " + germanNumber(std::min(page, pages)) + " von " + germanNumber(pages) + "</span>";
    if (page < pages) b += "<a rel=\"next\" href=\"/?seite=" + std::to_string(page + 1) + extra + "\">Weiter »</a>";
    b += "</nav>\n";
  }
  b += "</section>\n";
  return layout("Rangliste", "rangliste", b, {}, webGameLink_);
}

std::string WebPages::levelsPage() {
  std::string b = "<h1 class=\"titel\">Level</h1>\n<div class=\"levelraster\">\n";
  for (const LevelFacts& level : service_.levels().levels()) {
    const std::string town = townName(level);
    const std::string href = "/level/" + urlEncode(level.level);
    b += "<section class=\"karte level\"><a class=\"levelkopf\" href=\"" + href + "\"><img src=\"/web/bild/map_landmark_" +
         pictureId(town) + ".svg\" alt=\"\" width=\"64\" height=\"64\"><h2>" + escapeHtml(town) + "</h2></a>\n";
    // One query per level each time this page is rendered; the cache in serve spreads that cost
    // over all visits until the next write.
    const auto runs = store_->bestRuns(level.level, 3);
    if (runs.empty()) {
      b += "<p class=\"leer\">Noch keine Bestzeit.";
      // The bot's run is named as the mark to beat only while nobody has a run on the level, and
      // only if the level has a bot.
      if (level.bot) b += " Zu schlagen: " + escapeHtml(typedName(level.bot->nickname)) + " mit " +
                          germanNumber(level.bot->points) + " Punkten.";
      b += "</p>\n";
    } else {
      b += runTable(runs);
    }
    b += "<p class=\"mehr\"><a href=\"" + href + "\">Bestfahrt ansehen »</a></p></section>\n";
  }
  b += "</div>\n";
  return layout("Level", "level", b, {}, webGameLink_);
}

std::string WebPages::levelPage(const LevelFacts& level) {
  const std::string town = townName(level);
  std::string b = "<section class=\"karte\">\n<div class=\"levelkopf gross\"><img src=\"/web/bild/map_landmark_" +
                  pictureId(town) + ".svg\" alt=\"\" width=\"72\" height=\"72\"><h1>" + escapeHtml(town) +
                  "</h1></div>\n";
  // Can be empty although the table below has rows, since unverified runs are listed but not
  // replayed. The page then shows a note instead of the player.
  const auto replay = service_.replayRun(level.level);
  if (replay) {
    // Only the level id is put into the page, not the recorded run; that is served by replayJson.
    // Hence the controls start disabled and the time slider spans 0 to 0.
    b += "<figure class=\"wiedergabe\" id=\"wiedergabe\" data-level=\"" + escapeHtml(level.level) + "\">\n"
         "<figcaption>Bestfahrt von <b>" + escapeHtml(typedName(replay->nickname)) + "</b> · " +
         germanNumber(replay->points) + " Punkte</figcaption>\n"
         "<canvas id=\"bahn\" width=\"960\" height=\"360\">Die Wiedergabe braucht JavaScript.</canvas>\n"
         "<div class=\"regler\"><button type=\"button\" id=\"abspielen\" disabled>Abspielen</button>"
         "<input type=\"range\" id=\"zeit\" min=\"0\" max=\"0\" value=\"0\" step=\"1\" aria-label=\"Zeit\" disabled>"
         "<output id=\"uhr\">0:00,0</output></div>\n"
         "<noscript><p class=\"hinweis\">Die Wiedergabe der Bestfahrt braucht JavaScript.</p></noscript>\n"
         "</figure>\n";
  } else {
    b += "<p class=\"leer\">Für dieses Level gibt es noch keine Fahrt zum Ansehen.</p>\n";
  }
  const auto runs = store_->bestRuns(level.level, 10);
  b += "<h2>Beste Fahrten</h2>\n";
  if (runs.empty()) {
    b += "<p class=\"leer\">Noch keine Bestzeit. Sei der Erste!</p>\n";
  } else {
    b += runTable(runs);
  }
  b += "<p class=\"mehr\"><a href=\"/level\">« Alle Level</a></p>\n</section>\n";
  // An empty script makes layout leave out the script element, so the player code is loaded only
  // when there is a run to show.
  return layout(town, "level", b, replay ? "/web/replay.js" : "", webGameLink_);
}

std::string WebPages::playerPage(const HttpRequest& req, int& status) {
  const std::string nickname = queryValue(req.target, "name");
  // The nickname's form is checked first, so malformed input never becomes a store query.
  // Malformed and unknown names end in the same 404.
  const auto player = names::isValidNickname(nickname) ? store_->findByNickname(nickname) : std::nullopt;
  if (!player) {
    // serve starts with 200 and hands the status in by reference; without this line the error page
    // would go out, and be kept, as a success.
    status = 404;
    return errorPage(404, "Diesen Spieler gibt es nicht.");
  }
  const std::int64_t rank = store_->rankOf(player->id);
  std::string b = "<section class=\"karte\">\n<h1 class=\"spielername\">" + escapeHtml(player->name) +
                  "<span class=\"kennung\">#" + std::to_string(player->suffix) + "</span></h1>\n"
                  "<dl class=\"werte\"><div><dt>Geld</dt><dd>" + germanNumber(player->money) + capIcon() +
                  "</dd></div><div><dt>Platz</dt><dd>" + germanNumber(rank) + "</dd></div></dl>\n<h2>Level-Bestwerte</h2>\n";
  const auto bests = store_->levelBestsOf(player->id);
  if (bests.empty()) {
    b += "<p class=\"leer\">Noch keine Level-Bestwerte.</p>\n";
  } else {
    b += "<table class=\"liste\"><thead><tr><th>Level</th><th class=\"zahl\">Punkte</th><th class=\"platz\">Platz</th>"
         "<th class=\"datum\">Datum</th></tr></thead><tbody>\n";
    for (const PlayerLevelBest& best : bests) {
      // Null when a stored best belongs to a level that is not in the current level list. Such a
      // row shows the plain id without a link, because only listed levels have a page.
      const LevelFacts* facts = service_.levels().find(best.level);
      const std::string label = escapeHtml(facts ? townName(*facts) : best.level);
      b += "<tr><td>";
      b += facts ? "<a href=\"/level/" + urlEncode(best.level) + "\">" + label + "</a>" : label;
      b += "</td><td class=\"zahl\">" + germanNumber(best.best.points) + "</td><td class=\"platz\">" +
           germanNumber(best.best.rank) + "</td><td class=\"datum\">" + germanDate(best.savedAt) + "</td></tr>\n";
    }
    b += "</tbody></table>\n";
  }
  b += "</section>\n";
  return layout(player->name, "", b, {}, webGameLink_);
}

// -- JSON -------------------------------------------------------------------

std::string WebPages::rankingJson(const HttpRequest& req) {
  // The parameters are called "search" and "page" here, while the HTML page uses "suche" and
  // "seite"; the limits on both are the same.
  const std::string search = searchText(req, "search");
  const std::int64_t page = pageNumber(queryValue(req.target, "page"));
  const RankingSlice slice = store_->rankingSlice((page - 1) * kPageSize, kPageSize, search);
  Json j = Json::object();
  // The number actually used, not the text received: page=abc is reported as 1. A page past the
  // end is reported as asked.
  j["page"] = page;
  j["pages"] = std::max<std::int64_t>(1, (slice.total + kPageSize - 1) / kPageSize);
  j["total"] = slice.total;
  Json rows = Json::array();
  for (const RankedRow& r : slice.rows) {
    rows.push_back(Json{{"rank", r.rank}, {"nickname", r.nickname}, {"money", r.money}});
  }
  j["rows"] = std::move(rows);
  return dumpJson(j);
}

std::string WebPages::levelsJson() {
  Json levels = Json::array();
  for (const LevelFacts& level : service_.levels().levels()) {
    Json runs = Json::array();
    for (const LevelRun& run : store_->bestRuns(level.level, 3)) {
      // Times go out as the stored number; only the HTML pages turn them into German dates. The
      // same holds for points and money.
      runs.push_back(Json{{"nickname", run.nickname}, {"points", run.points}, {"savedAt", run.savedAt},
                          {"verified", run.verified}});
    }
    levels.push_back(Json{{"level", level.level}, {"name", townName(level)}, {"best", std::move(runs)}});
  }
  return dumpJson(Json{{"levels", std::move(levels)}});
}

std::string WebPages::playerJson(const HttpRequest& req) {
  const std::string nickname = queryValue(req.target, "name");
  const auto player = names::isValidNickname(nickname) ? store_->findByNickname(nickname) : std::nullopt;
  // Unlike playerPage this throws, and serve turns the exception into a JSON error with status
  // 404.
  if (!player) throw ApiError(404, "no such player");
  Json levels = Json::array();
  for (const PlayerLevelBest& b : store_->levelBestsOf(player->id)) {
    levels.push_back(
        Json{{"level", b.level}, {"points", b.best.points}, {"rank", b.best.rank}, {"savedAt", b.savedAt}});
  }
  return dumpJson(Json{{"nickname", player->nickname},
                       {"money", player->money},
                       {"rank", store_->rankOf(player->id)},
                       {"levels", std::move(levels)}});
}

std::string WebPages::replayJson(const HttpRequest& req) {
  const std::string levelId = queryValue(req.target, "level");
  const LevelFacts* level = service_.levels().find(levelId);
  // The level comes from the query here, not from the route, so it can be unknown. The two 404
  // texts let a client tell a wrong level from one without a run.
  if (!level) throw ApiError(404, "no such level");
  const auto run = service_.replayRun(level->level);
  if (!run) throw ApiError(404, "no run to replay on this level yet");
  Json j = Json::object();
  j["level"] = level->level;
  j["name"] = townName(*level);
  j["nickname"] = run->nickname;
  j["points"] = run->points;
  j["sampleSeconds"] = kSampleSeconds;
  j["start"] = Json::array({level->startX, level->startY});
  j["finish"] = Json::array({level->finishX, level->finishY});
  const auto ground = grounds_.find(level->scene);
  // Null tells the client that no ground is known for this scene. The stored text is parsed so
  // that it is nested as an object and not sent as a quoted string.
  j["ground"] = ground == grounds_.end() ? Json(nullptr) : Json::parse(ground->second);
  j["ghost"] = run->ghost;
  return dumpJson(j);
}

}  // namespace wompel::server
