// The public web pages and their JSON on a real server: what they show, in
// which order, that every outside text is escaped, and that they stay
// read-only and give nothing away.

#include <zlib.h>

#include <fstream>
#include <sstream>

#include "server/RunCheck.h"
#include "server/WebPages.h"
#include "tests/server/ServerFixture.h"

namespace wompel::server::testing {
namespace {

std::string shippedGhost(const std::string& file) {
  std::ifstream in(LevelData::defaultDir() + "/" + file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

class WebPagesTest : public ServerTest {
 protected:
  httplib::Result page(const std::string& path) const { return get(path, {}, /*withToken=*/false); }

  std::string body(const std::string& path, int status = 200) const {
    auto r = page(path);
    EXPECT_TRUE(r) << path;
    if (!r) return {};
    EXPECT_EQ(r->status, status) << path << ": " << r->body;
    return r->body;
  }
};

TEST(WebText, EscapingTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"Anna", "Anna"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"\"onmouseover=x", "&quot;onmouseover=x"},
      {"O'Brien", "O&#39;Brien"},
      {"Tom & Jerry", "Tom &amp; Jerry"},
      {"&amp;", "&amp;amp;"},
      {std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
      {"Müller", "Müller"},
  };
  for (const auto& [raw, html] : cases) EXPECT_EQ(escapeHtml(raw), html) << raw;
}

TEST(WebText, QueryNumbersAndDates) {
  EXPECT_EQ(queryValue("/?seite=2&suche=M%C3%BCller+X", "suche"), "Müller X");
  EXPECT_EQ(queryValue("/?seite=2&suche=a", "seite"), "2");
  EXPECT_EQ(queryValue("/?xsuche=1", "suche"), "");
  EXPECT_EQ(queryValue("/spieler?name=Anna%231234", "name"), "Anna#1234");
  EXPECT_EQ(urlEncode("Anna#12 <b>"), "Anna%2312%20%3Cb%3E");
  EXPECT_EQ(germanNumber(0), "0");
  EXPECT_EQ(germanNumber(999), "999");
  EXPECT_EQ(germanNumber(1234567), "1.234.567");
  EXPECT_EQ(germanNumber(-1000), "-1.000");
  EXPECT_EQ(germanNumber(std::numeric_limits<std::int64_t>::min()), "-9.223.372.036.854.775.808");
  EXPECT_EQ(germanDate(0), "–");
  EXPECT_EQ(germanDate(1798156799), "24.12.2026");
  EXPECT_EQ(germanDate(1798156800), "25.12.2026");
}

TEST_F(WebPagesTest, RankingListsPlayersInOrderWithEscapedNamesAndNoSecrets) {
  const Player a = create("Anna"), b = create("<script>alert(1)</script>"), c = create("Carl");
  ASSERT_EQ(setMoney(a, "500")->status, 200);
  ASSERT_EQ(setMoney(b, "900")->status, 200);
  ASSERT_EQ(setMoney(c, "1200")->status, 200);

  auto r = page("/");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200);
  const std::string& html = r->body;
  const auto posC = html.find(">Carl<"), posB = html.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
             posA = html.find(">Anna<");
  ASSERT_NE(posC, std::string::npos);
  ASSERT_NE(posB, std::string::npos);
  ASSERT_NE(posA, std::string::npos);
  EXPECT_LT(posC, posB);
  EXPECT_LT(posB, posA);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("1.200"), std::string::npos);
  for (const Player* p : {&a, &b, &c}) EXPECT_EQ(html.find(p->secret), std::string::npos);
  EXPECT_EQ(html.find(kToken), std::string::npos);

  EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(r->get_header_value("Cache-Control"), "public, max-age=5");
  const std::string csp = r->get_header_value("Content-Security-Policy");
  EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(csp.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(csp.find("style-src 'self'"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe"), std::string::npos);

  // The player's own page, reached by the link the ranking gives.
  const std::string mine = body("/spieler?name=" + urlEncode(b.nickname));
  EXPECT_NE(mine.find("<title>&lt;script&gt;alert(1)&lt;/script&gt; – "), std::string::npos);
  EXPECT_EQ(mine.find("<script>alert"), std::string::npos);
  EXPECT_NE(mine.find("900"), std::string::npos);
  EXPECT_EQ(mine.find(b.secret), std::string::npos);
}

TEST_F(WebPagesTest, RankingPagesAndSearchKeepTheWholeRankingsPlaces) {
  std::vector<Player> players;
  for (int i = 0; i < 120; ++i) {
    players.push_back(create(i % 10 == 3 ? "Maxi" + std::to_string(i) : "Spieler" + std::to_string(i)));
    ASSERT_EQ(setMoney(players.back(), std::to_string(10000 - i))->status, 200);
  }
  const auto rows = [](const std::string& json) { return nlohmann::json::parse(json); };

  auto first = rows(body("/api/v2/public/ranking"));
  EXPECT_EQ(first["total"], 120);
  EXPECT_EQ(first["pages"], 3);
  ASSERT_EQ(first["rows"].size(), 50u);
  EXPECT_EQ(first["rows"][0]["nickname"], players[0].nickname);
  auto third = rows(body("/api/v2/public/ranking?page=3"));
  ASSERT_EQ(third["rows"].size(), 20u);
  EXPECT_EQ(third["rows"][0]["rank"], 101);
  EXPECT_EQ(third["rows"][19]["nickname"], players[119].nickname);
  EXPECT_TRUE(rows(body("/api/v2/public/ranking?page=9"))["rows"].empty());
  // A page number that is no number is the first page.
  EXPECT_EQ(rows(body("/api/v2/public/ranking?page=-4x"))["page"], 1);

  // The typed name only, without case; places stay those of the whole ranking.
  auto found = rows(body("/api/v2/public/ranking?search=mAxI"));
  EXPECT_EQ(found["total"], 12);
  EXPECT_EQ(found["rows"][0]["nickname"], players[3].nickname);
  EXPECT_EQ(found["rows"][0]["rank"], 4);
  EXPECT_EQ(found["rows"][1]["rank"], 14);
  // The suffix is not part of the name; LIKE's wildcards are plain text.
  EXPECT_EQ(rows(body("/api/v2/public/ranking?search=%23"))["total"], 0);
  EXPECT_EQ(rows(body("/api/v2/public/ranking?search=%25"))["total"], 0);
  EXPECT_EQ(rows(body("/api/v2/public/ranking?search=_"))["total"], 0);

  const std::string html2 = body("/?seite=2");
  EXPECT_NE(html2.find("Seite 2 von 3"), std::string::npos);
  EXPECT_NE(html2.find("href=\"/?seite=1\""), std::string::npos);
  EXPECT_NE(html2.find("href=\"/?seite=3\""), std::string::npos);
  EXPECT_NE(html2.find(">51<"), std::string::npos);
  const std::string search = body("/?suche=%22%3E%3Cb%3E");
  EXPECT_NE(search.find("value=\"&quot;&gt;&lt;b&gt;\""), std::string::npos);
  EXPECT_NE(search.find("Kein Spieler gefunden"), std::string::npos);
}

TEST_F(WebPagesTest, PagesCutInsideTiesKeepTheTieOrder) {
  std::vector<Player> players;
  for (int i = 0; i < 53; ++i) players.push_back(create("Gleich" + std::to_string(i)));  // all at 0: earlier first
  ASSERT_EQ(setMoney(players[52], "5")->status, 200);
  const auto second = nlohmann::json::parse(body("/api/v2/public/ranking?page=2"));
  ASSERT_EQ(second["rows"].size(), 3u);
  EXPECT_EQ(second["rows"][0]["rank"], 51);
  EXPECT_EQ(second["rows"][0]["nickname"], players[49].nickname);
  EXPECT_EQ(second["rows"][2]["nickname"], players[51].nickname);
  const auto first = nlohmann::json::parse(body("/api/v2/public/ranking"));
  EXPECT_EQ(first["rows"][0]["nickname"], players[52].nickname);
  EXPECT_EQ(first["rows"][49]["nickname"], players[48].nickname);
}

class WebPagesChecked : public WebPagesTest {
 protected:
  void adjust(ServerOptions& o) override { o.checkRuns = checks; }
  bool checks = false;
};

TEST_F(WebPagesChecked, LevelPagesShowBestRunsAndReplayOnlyCheckedRuns) {
  // Kept while the checks were off: an empty run claiming many points.
  const Player cheat = create("Schummler");
  const std::string fake = "[]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0";
  ASSERT_EQ(saveLevel(cheat, 99999, "Trier1", fake)->status, 200);
  checks = true;
  restartServer();

  const std::string levels = body("/level");
  const auto shipped = LevelData::load(LevelData::defaultDir());
  ASSERT_EQ(shipped->levels().size(), 9u);
  for (const LevelFacts& l : shipped->levels()) {
    EXPECT_NE(levels.find("href=\"/level/" + urlEncode(l.level) + "\""), std::string::npos) << l.level;
  }
  EXPECT_NE(levels.find(">Schummler<"), std::string::npos);

  // The stored run fails the checks, so the replay is the bot's.
  auto replay = nlohmann::json::parse(body("/api/v2/public/replay?level=Trier1"));
  EXPECT_EQ(replay["nickname"], "Wompel-Bot#0003");
  EXPECT_TRUE(replay["ghost"].get<std::string>() == shippedGhost("Trier.txt"));  // megabytes: not printed
  EXPECT_DOUBLE_EQ(replay["sampleSeconds"].get<double>(), 0.02);
  ASSERT_TRUE(replay["ground"].is_object());
  EXPECT_GE(replay["ground"]["pieces"].size(), 1u);
  EXPECT_GE(replay["ground"]["pieces"][0].size(), 2u);

  // A plausible run by a player replaces the bot as the replayed run.
  const Player fast = create("Flitzer");
  ASSERT_EQ(saveLevel(fast, 1700, "Trier1", shippedGhost("Trier.txt"))->status, 200);
  replay = nlohmann::json::parse(body("/api/v2/public/replay?level=Trier1"));
  EXPECT_EQ(replay["nickname"], fast.nickname);

  const std::string level = body("/level/Trier1");
  EXPECT_NE(level.find("<canvas id=\"bahn\""), std::string::npos);
  EXPECT_NE(level.find("<script src=\"/web/replay.js\" defer></script>"), std::string::npos);
  EXPECT_NE(level.find("data-level=\"Trier1\""), std::string::npos);
  EXPECT_NE(level.find("Bestfahrt von <b>Flitzer</b>"), std::string::npos);
  const auto list = level.find("Beste Fahrten");  // by points
  EXPECT_LT(level.find(">Schummler<", list), level.find(">Flitzer<", list));
  EXPECT_EQ(level.find(fake), std::string::npos);
  EXPECT_NE(level.find(germanDate(std::time(nullptr))), std::string::npos);

  // The player's page: money, place and the level best with its place.
  const auto me = nlohmann::json::parse(body("/api/v2/public/player?name=" + urlEncode(fast.nickname)));
  ASSERT_EQ(me["levels"].size(), 1u);
  EXPECT_EQ(me["levels"][0]["level"], "Trier1");
  EXPECT_EQ(me["levels"][0]["points"], 1700);
  EXPECT_EQ(me["levels"][0]["rank"], 2);
  EXPECT_EQ(me.dump().find("secret"), std::string::npos);
  EXPECT_NE(body("/spieler?name=" + urlEncode(fast.nickname)).find("href=\"/level/Trier1\""), std::string::npos);
}

// A raw exchange, so that what the server itself sends (its encoding) is seen.
struct RawReply {
  std::string head, body;
};
RawReply rawGet(int port, const std::string& method, const std::string& target, const std::string& extra = "") {
  RawConnection conn(port);
  conn.send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n");
  const std::string all = conn.receive();
  const auto split = all.find("\r\n\r\n");
  if (split == std::string::npos) return {all, ""};
  return {all.substr(0, split + 2), all.substr(split + 4)};
}

std::string gunzip(const std::string& data) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return "(inflateInit2 failed)";
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "(not gzip)";
}

// Rendered once, sent from memory until a write changes what it shows;
// compressed for a client that takes it; HEAD announces the same reply.
TEST_F(WebPagesTest, PagesAreKeptUntilAWriteAndSentCompressed) {
  const Player anna = create("Anna");
  ASSERT_EQ(setMoney(anna, "4711")->status, 200);
  for (int i = 0; i < 12; ++i) create("Mitfahrer" + std::to_string(i));  // replies worth compressing
  for (const char* target : {"/", "/level", "/api/v2/public/ranking", "/web/style.css"}) {
    SCOPED_TRACE(target);
    const RawReply plain = rawGet(port, "GET", target);
    const RawReply packed = rawGet(port, "GET", target, "Accept-Encoding: br, gzip;q=0.8\r\n");
    ASSERT_EQ(plain.head.rfind("HTTP/1.1 200 ", 0), 0u) << plain.head;
    EXPECT_EQ(plain.head.find("Content-Encoding"), std::string::npos);
    EXPECT_NE(packed.head.find("Content-Encoding: gzip\r\n"), std::string::npos) << packed.head;
    EXPECT_NE(packed.head.find("Vary: Accept-Encoding\r\n"), std::string::npos) << packed.head;
    EXPECT_LT(packed.body.size(), plain.body.size());
    EXPECT_EQ(gunzip(packed.body), plain.body);
    EXPECT_EQ(rawGet(port, "GET", target, "Accept-Encoding: gzip;q=0\r\n").body, plain.body) << "q=0 refuses it";
    const RawReply head = rawGet(port, "HEAD", target);
    EXPECT_EQ(head.head.rfind("HTTP/1.1 200 ", 0), 0u) << head.head;
    EXPECT_NE(head.head.find("Content-Length: " + std::to_string(plain.body.size()) + "\r\n"), std::string::npos)
        << head.head;
    EXPECT_EQ(head.body, "");
  }
  EXPECT_NE(body("/").find("4.711"), std::string::npos);
  // Each kind of write shows at once on the pages that show it.
  ASSERT_EQ(setMoney(anna, "815")->status, 200);
  EXPECT_NE(body("/").find(">815<"), std::string::npos) << "a money write";
  EXPECT_EQ(body("/").find("4.711"), std::string::npos);
  const Player bert = create("Bert");
  EXPECT_NE(body("/").find(">Bert<"), std::string::npos) << "a new player";
  ASSERT_EQ(postJson("/api/v2/nickname/wompelcar/change", {{"old", bert.nickname}, {"new", "Berta"}}, bert.secret)->status,
            200);
  EXPECT_NE(body("/?suche=ert").find(">Berta<"), std::string::npos) << "a rename";
  ASSERT_EQ(saveLevel(anna, 1200, "Trier1", shippedGhost("Trier.txt"))->status, 200);
  EXPECT_NE(body("/level").find(">Anna<"), std::string::npos) << "a level score";
}

// Every reply carries the security headers, also an error of the API or of
// the HTTP layer, and a path nobody serves.
TEST_F(WebPagesTest, EveryReplyCarriesTheSecurityHeaders) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET", "/"},
      {"GET", "/gibt/es/nicht"},
      {"GET", "/api/v2/highscore/wompelcar/money"},  // no token: 401
      {"HEAD", "/level/Trier1"},
      {"POST", "/api/v2/nickname"},  // no body: 400
      {"DELETE", "/"},
  };
  for (const auto& [method, target] : cases) {
    const RawReply r = rawGet(port, method, target, method == "POST" ? "Content-Length: 0\r\n" : "");
    EXPECT_NE(r.head.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos) << method << " " << r.head;
    EXPECT_NE(r.head.find("Content-Security-Policy: default-src 'none'"), std::string::npos) << method << " " << r.head;
    EXPECT_NE(r.head.find("Referrer-Policy: no-referrer\r\n"), std::string::npos) << method << " " << r.head;
  }
}

// A run padded with spaces is kept in the compact form: a level page and its
// replay cost what the samples cost, not what was sent.
TEST_F(WebPagesChecked, PaddedRunsAreKeptCompact) {
  checks = true;
  restartServer();
  const std::string honest = shippedGhost("Trier.txt");
  std::string padded;
  for (const char c : honest) {
    padded += c;
    if (c == ',' || c == ':') padded += "     ";
  }
  const Player p = create("Polster");
  ASSERT_EQ(saveLevel(p, 1700, "Trier1", padded)->status, 200);
  const auto replay = nlohmann::json::parse(body("/api/v2/public/replay?level=Trier1"));
  EXPECT_EQ(replay["nickname"], p.nickname);
  const std::string kept = replay["ghost"].get<std::string>();
  EXPECT_TRUE(kept == honest) << "kept " << kept.size() << " bytes, sent " << padded.size()
                              << ", the samples need " << honest.size();
}

TEST_F(WebPagesTest, FilesUnknownThingsAndTheTokenRule) {
  for (const char* file : {"/web/replay.js", "/web/style.css", "/web/bild/car_chassis.svg", "/web/bild/ui_kronkorken.svg",
                           "/web/bild/map_landmark_saarbruecken.svg", "/web/bild/bg_trier_mid.svg", "/web/bild/levelend_gate.svg"}) {
    auto r = page(file);
    ASSERT_TRUE(r) << file;
    EXPECT_EQ(r->status, 200) << file;
    EXPECT_FALSE(r->body.empty()) << file;
  }
  EXPECT_EQ(page("/web/replay.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  // Only the listed files: no path reaches the disk.
  for (const char* path : {"/web/../server/main.cpp", "/web/bild/../../README.md", "/web/", "/level/Nirgendwo1",
                           "/api/v2/public/nothing"}) {
    auto r = page(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 404) << path;
  }
  EXPECT_NE(body("/spieler?name=Niemand%231234", 404).find("Diesen Spieler gibt es nicht."), std::string::npos);
  EXPECT_NE(body("/spieler?name=%3Cb%3E", 404).find("Nicht gefunden"), std::string::npos);
  EXPECT_EQ(page("/api/v2/public/player?name=Niemand%231234")->status, 404);
  EXPECT_EQ(page("/api/v2/public/replay?level=Nirgendwo1")->status, 404);
  EXPECT_EQ(page("/api/v2/public/replay")->status, 404);
  // The game's API still wants its token; the pages do not take writes.
  EXPECT_EQ(get("/api/v2/highscore/wompelcar/money/ranking", {{"nickname", "x"}}, false)->status, 401);
  EXPECT_EQ(post("/", "{}")->status, 404);
}

class WebPagesRateLimited : public WebPagesTest {
 protected:
  void adjust(ServerOptions& o) override {
    o.limitLoopback = true;
    o.ratePerSecond = 1;
    o.rateBurst = 3;
  }
};

TEST_F(WebPagesRateLimited, PagesShareTheApisRateLimit) {
  int refused = 0;
  for (int i = 0; i < 8; ++i) {
    auto r = page("/");
    ASSERT_TRUE(r);
    if (r->status == 429) ++refused;
  }
  EXPECT_GE(refused, 4);
}

}  // namespace
}  // namespace wompel::server::testing
