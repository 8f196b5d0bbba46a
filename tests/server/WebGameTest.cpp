// The game in the browser as the real server serves it under /spielen/: the
// folder's files by exact name only, their types and isolation headers, the
// compressed forms, ETag revalidation and versioned names, the generated
// config.json, and a server without the game that still serves the rest.

#include <fstream>

#include "server/Crypto.h"
#include "server/WebGame.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/ServerProcess.h"

namespace wompel::server::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

const std::string kPage =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"></head><body><canvas id=\"canvas\" oncontextmenu=\"event.preventDefault()\"></canvas>\n"
    "<script>var Module = {canvas: document.getElementById('canvas')};</script>\n"
    "<script src=\"wompelcar.js\"></script></body></html>\n";
const std::string kLoader = "var wasmBinaryFile = 'wompelcar.wasm'; var pkg = \"wompelcar.data\";\n" +
                            repeated("function f(){ return Module.canvas; }\n", 200);
const std::string kWasm = std::string("\0asm\1\0\0\0", 8) + repeated("wasm code ", 2000);
const std::string kOutsideMarker = "OUTSIDE-THE-GAME-FOLDER";

// A folder that looks like the web build, and beside it a file no request may reach.
class WebGameTest : public ServerTest {
 protected:
  void adjust(ServerOptions& o) override {
    gameDir = dir / "site";
    write(gameDir / "index.html", kPage);
    write(gameDir / "wompelcar.js", kLoader);
    write(gameDir / "wompelcar.wasm", kWasm);
    write(gameDir / "wompelcar.data", repeated("data", 5000));
    write(gameDir / "config.json", "{\"serverUrl\": \"http://stale.example/\"}");
    write(gameDir / ".hidden", kOutsideMarker);
    write(dir / "secret.txt", kOutsideMarker);
    fs::create_symlink(dir / "secret.txt", gameDir / "link.txt");
    fs::create_directory_symlink(dir, gameDir / "up");
    o.webGameDir = gameDir.string();
  }

  httplib::Result fetch(const std::string& path, httplib::Headers headers = {}, bool decompress = true) const {
    auto c = client();
    c.set_decompress(decompress);
    return c.Get(path, headers);
  }
  // The versioned name the page and the loader use for `file`, e.g. "wompelcar.wasm?v=1a2b...".
  std::string versionedName(const std::string& text, const std::string& file) const {
    const auto at = text.find(file + "?v=");
    EXPECT_NE(at, std::string::npos) << file << " not versioned in:\n" << text.substr(0, 300);
    if (at == std::string::npos) return file;
    return text.substr(at, text.find_first_of("'\"", at) - at);
  }

  fs::path gameDir;
};

void expectIsolated(const httplib::Result& r, const std::string& what) {
  ASSERT_TRUE(r) << what;
  EXPECT_EQ(r->get_header_value("Cross-Origin-Opener-Policy"), "same-origin") << what;
  EXPECT_EQ(r->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp") << what;
  EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << what;
}

TEST_F(WebGameTest, ServesThePageAndItsFilesWithTheirTypesNoTokenAsked) {
  auto r = fetch("/spielen");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 301);
  EXPECT_EQ(r->get_header_value("Location"), "/spielen/");

  const struct {
    const char* path;
    const char* type;
  } files[] = {
      {"/spielen/", "text/html; charset=utf-8"},
      {"/spielen/index.html", "text/html; charset=utf-8"},
      {"/spielen/wompelcar.js", "text/javascript; charset=utf-8"},
      {"/spielen/wompelcar.wasm", "application/wasm"},
      {"/spielen/wompelcar.data", "application/octet-stream"},
  };
  for (const auto& f : files) {
    r = fetch(f.path);
    expectIsolated(r, f.path);
    EXPECT_EQ(r->status, 200) << f.path;
    EXPECT_EQ(r->get_header_value("Content-Type"), f.type) << f.path;
    // A worker runs under its own script's policy: it must let the game's scripts and wasm run.
    const std::string policy = r->get_header_value("Content-Security-Policy");
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos) << f.path << ": " << policy;
  }
  EXPECT_EQ(fetch("/spielen/wompelcar.wasm")->body, kWasm);
  EXPECT_EQ(fetch("/spielen/wompelcar.data")->body, repeated("data", 5000));

  // The page's inline script runs under its policy by hash, nothing inline else.
  const std::string policy = fetch("/spielen/")->get_header_value("Content-Security-Policy");
  const auto from = policy.find("script-src");
  ASSERT_NE(from, std::string::npos) << policy;
  const std::string scripts = policy.substr(from, policy.find(';', from) - from);
  EXPECT_NE(scripts.find("'sha256-"), std::string::npos) << policy;
  EXPECT_NE(scripts.find("'wasm-unsafe-eval'"), std::string::npos) << policy;
  EXPECT_EQ(scripts.find("unsafe-inline"), std::string::npos) << policy;
  EXPECT_NE(scripts.find("'sha256-" + sha256Base64("var Module = {canvas: document.getElementById('canvas')};") + "'"),
            std::string::npos) << policy;
  EXPECT_NE(scripts.find("'unsafe-hashes' 'sha256-" + sha256Base64("event.preventDefault()") + "'"), std::string::npos)
      << policy;
}

TEST_F(WebGameTest, VersionedNamesAreCachedForGoodAndPlainNamesRevalidated) {
  const std::string page = fetch("/spielen/")->body;
  EXPECT_EQ(fetch("/spielen/")->get_header_value("Cache-Control"), "no-cache");
  const std::string loaderName = versionedName(page, "wompelcar.js");
  const auto loader = fetch("/spielen/" + loaderName);
  EXPECT_EQ(loader->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  // The loader names the wasm and the data file by their versions in turn.
  const std::string wasmName = versionedName(loader->body, "wompelcar.wasm");
  versionedName(loader->body, "wompelcar.data");
  EXPECT_EQ(fetch("/spielen/" + wasmName)->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(fetch("/spielen/" + wasmName)->body, kWasm);
  // An old page's version still gets the file, but must not keep it for good.
  const auto stale = fetch("/spielen/wompelcar.wasm?v=0123456789abcdef0123");
  EXPECT_EQ(stale->status, 200);
  EXPECT_EQ(stale->get_header_value("Cache-Control"), "no-cache");
}

TEST_F(WebGameTest, CompressedFormsUnpackToTheFileAndEachHasItsOwnTag) {
  std::set<std::string> tags;
  for (const std::string coding : {"br", "gzip", ""}) {
    const httplib::Headers ask{{"Accept-Encoding", coding.empty() ? "identity" : coding}};
    auto packed = fetch("/spielen/wompelcar.wasm", ask, /*decompress=*/false);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), coding);
    EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding");
    if (!coding.empty()) {
      EXPECT_LT(packed->body.size(), kWasm.size() / 10) << coding;
    }
    auto unpacked = fetch("/spielen/wompelcar.wasm", ask);
    EXPECT_EQ(unpacked->body, kWasm) << coding;
    tags.insert(packed->get_header_value("ETag"));

    // Revalidation: the tag it got is "not modified", any other tag gets the file.
    httplib::Headers again = ask;
    again.emplace("If-None-Match", packed->get_header_value("ETag"));
    auto same = fetch("/spielen/wompelcar.wasm", again, false);
    EXPECT_EQ(same->status, 304) << coding;
    EXPECT_TRUE(same->body.empty());
    EXPECT_FALSE(same->has_header("Content-Length")) << "a 304 must not announce a length";
    expectIsolated(same, "304 " + coding);
    again = ask;
    again.emplace("If-None-Match", "\"other\", W/\"else\"");
    EXPECT_EQ(fetch("/spielen/wompelcar.wasm", again, false)->status, 200) << coding;
  }
  EXPECT_EQ(tags.size(), 3u) << "one tag per coding";

  // HEAD: the headers of a GET, no body.
  auto c = client();
  auto head = c.Head("/spielen/wompelcar.wasm");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(kWasm.size()));
  EXPECT_TRUE(head->body.empty());
}

TEST(WebGameCoding, AcceptEncodingPicksBrotliThenGzip) {
  const struct {
    const char* accept;
    bool haveBrotli, haveGzip;
    const char* picked;
  } cases[] = {
      {"gzip, deflate, br", true, true, "br"},
      {"gzip, deflate, br", false, true, "gzip"},
      {"br;q=0, gzip", true, true, "gzip"},
      {"br;q=0.0, gzip;q=0.000", true, true, ""},
      {"br;q=0.5", true, true, "br"},
      {"x-gzip", true, true, "gzip"},
      {"identity", true, true, ""},
      {"", true, true, ""},
      {"gzip", true, false, ""},
      {"brotli, gzipx", true, true, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebGame::pickEncoding(c.accept, c.haveBrotli, c.haveGzip), c.picked) << c.accept;
  }
}

TEST_F(WebGameTest, ConfigNamesThisOriginAndTheClientToken) {
  auto r = fetch("/spielen/config.json");
  expectIsolated(r, "config.json");
  ASSERT_EQ(r->status, 200) << r->body;
  EXPECT_EQ(r->get_header_value("Cache-Control"), "no-cache, private");
  auto j = nlohmann::json::parse(r->body);
  EXPECT_EQ(j["serverUrl"], "http://127.0.0.1:" + std::to_string(port) + "/api/v2/");
  EXPECT_EQ(j["apiToken"], kToken);
  EXPECT_EQ(j.size(), 2u);

  // The page may come through a name and a proxy that ends TLS.
  j = nlohmann::json::parse(fetch("/spielen/config.json", {{"Host", "spiel.example:8443"}, {"X-Forwarded-Proto", "https"}})->body);
  EXPECT_EQ(j["serverUrl"], "https://spiel.example:8443/api/v2/");
  j = nlohmann::json::parse(fetch("/spielen/config.json", {{"Host", "[::1]:8080"}})->body);
  EXPECT_EQ(j["serverUrl"], "http://[::1]:8080/api/v2/");

  // A Host that is no host name never reaches the reply.
  for (const std::string host : {"evil.example/\"><script>", "a b", "x.example:99999999", "user@x.example"}) {
    RawConnection conn(port);
    conn.send("GET /spielen/config.json HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
    const std::string reply = conn.receive();
    EXPECT_EQ(reply.rfind("HTTP/1.1 400 ", 0), 0u) << host << ": " << reply;
    EXPECT_EQ(reply.find(host), std::string::npos) << host;
  }
}

// Requests aimed outside the folder, or at names the folder never listed:
// 404 with the isolation headers, never the file's bytes.
TEST_F(WebGameTest, OnlyListedNamesAreServed) {
  const std::string targets[] = {
      "/spielen/../secret.txt",
      "/spielen/%2e%2e/secret.txt",
      "/spielen/%2E%2E%2Fsecret.txt",
      "/spielen/..%2fsecret.txt",
      "/spielen/up/secret.txt",
      "/spielen/link.txt",
      "/spielen/.hidden",
      "/spielen/wompelcar.wasm/",
      "/spielen//wompelcar.wasm",
      "/spielen/./wompelcar.wasm",
      "/spielen/WOMPELCAR.WASM",
      "/spielen/wompelcar.wasm%00.html",
      "/spielen/nichtda.js",
      "/spielen/" + std::string(4000, 'a') + ".js",
  };
  for (const std::string& target : targets) {
    RawConnection conn(port);
    conn.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const std::string reply = conn.receive();
    EXPECT_EQ(reply.rfind("HTTP/1.1 404 ", 0), 0u) << target << ": " << reply.substr(0, 200);
    EXPECT_NE(reply.find("Cross-Origin-Embedder-Policy: require-corp"), std::string::npos) << target;
    EXPECT_NE(reply.find("X-Content-Type-Options: nosniff"), std::string::npos) << target;
    EXPECT_EQ(reply.find(kOutsideMarker), std::string::npos) << target;
    EXPECT_EQ(reply.find("wasm code"), std::string::npos) << target;
  }
  EXPECT_NE(allLog().find("link.txt (a symbolic link)"), std::string::npos) << allLog();
  // The folder's own stale config.json is never served: the server makes it.
  EXPECT_EQ(fetch("/spielen/config.json")->body.find("stale"), std::string::npos);
}

TEST_F(WebGameTest, TheRankingLinksToTheGame) {
  auto r = fetch("/");
  ASSERT_TRUE(r);
  EXPECT_NE(r->body.find("<a href=\"/spielen/\">Im Browser spielen</a>"), std::string::npos) << r->body;
}

// No folder, a folder that cannot be read, one without a page: the rest is served.
class WithoutWebGame : public ServerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void adjust(ServerOptions& o) override {
    const std::string kind = GetParam();
    if (kind == "Missing") o.webGameDir = (dir / "nicht-da").string();
    if (kind == "NoPage") {
      write(dir / "site" / "wompelcar.js", kLoader);
      o.webGameDir = (dir / "site").string();
    }
    if (kind == "AFile") {
      write(dir / "site", kPage);
      o.webGameDir = (dir / "site").string();
    }
  }
};

TEST_P(WithoutWebGame, SpielenAnswers404AndEverythingElseIsServed) {
  for (const std::string path : {"/spielen", "/spielen/", "/spielen/wompelcar.js"}) {
    auto r = client().Get(path);
    expectIsolated(r, path);
    EXPECT_EQ(r->status, 404) << path;
    EXPECT_NE(r->body.find("Das Spiel im Browser ist auf diesem Server nicht eingerichtet."), std::string::npos)
        << path << ": " << r->body;
  }
  expectJsonError(client().Get("/spielen/config.json"), 404);
  auto ranking = client().Get("/");
  ASSERT_TRUE(ranking);
  EXPECT_EQ(ranking->status, 200);
  EXPECT_EQ(ranking->body.find("/spielen"), std::string::npos) << "no link to a game that is not there";
  EXPECT_EQ(create("Ohne").nickname.rfind("Ohne#", 0), 0u);
  if (std::string(GetParam()) != "None") {
    EXPECT_NE(allLog().find("web game: "), std::string::npos) << allLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Folders, WithoutWebGame, ::testing::Values("None", "Missing", "NoPage", "AFile"),
                         [](const auto& info) { return std::string(info.param); });

// The program says once at start that it serves no game, and starts anyway.
TEST(WebGameProgram, SaysOnceThatNoGameIsServed) {
  const auto d = freshDir("program");
  const std::string errFile = (d / "stderr").string();
  const ServerChild child =
      launchServer({"--port", "0", "--db", (d / "s.db").string(), "--web-game", (d / "nicht-da").string()},
                   kToken.c_str(), errFile);
  ASSERT_GT(child.port, 0);
  httplib::Client c("127.0.0.1", child.port);
  EXPECT_EQ(c.Get("/spielen/")->status, 404);
  EXPECT_EQ(c.Get("/")->status, 200);
  ::kill(child.pid, SIGTERM);
  EXPECT_EQ(waitServerExit(child.pid), 0);
  std::ifstream in(errFile);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto first = log.find("/spielen answers 404");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("/spielen answers 404", first + 1), std::string::npos) << log;
  fs::remove_all(d);
}

}  // namespace
}  // namespace wompel::server::testing
