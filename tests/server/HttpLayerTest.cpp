// The HTTP layer against hostile and busy clients, over raw sockets: strict
// framing (and that nothing after a refused request runs), time-outs,
// connection caps, many idle connections, half-closed and vanished clients,
// stopping with requests in flight.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <memory>
#include <thread>

#include <boost/beast/http.hpp>

#include "ServerFixture.h"
#include "server/HttpServer.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs one SQL statement on its own connection; the first column of the first row.
std::string sql(const std::filesystem::path& db, const std::string& statement) {
  sqlite3* h = nullptr;
  std::string result;
  if (sqlite3_open(db.c_str(), &h) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, statement.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      if (const auto* t = sqlite3_column_text(st, 0)) result = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(h);
  return result;
}

std::string createRequest(const std::string& name) {
  const std::string body = json{{"apitoken", kToken}, {"nickname", name}}.dump();
  return "POST /api/v2/nickname HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string rankingRequest(const std::string& nickname = "x#1") {
  return "GET /api/v2/highscore/wompelcar/money/ranking HTTP/1.1\r\nHost: 127.0.0.1\r\napitoken: " + kToken +
         "\r\nnickname: " + nickname + "\r\n\r\n";
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class HttpLayer : public ServerTest {
 protected:
  void adjust(ServerOptions& o) override {
    if (tweak) tweak(o);
  }
  void restartWith(std::function<void(ServerOptions&)> t) {
    server.stop();
    tweak = std::move(t);
    startServer();
  }
  std::string players() { return sql(dir / "scores.db", "SELECT COUNT(*) FROM players"); }

  std::function<void(ServerOptions&)> tweak;
};

// Each refused request carries a complete create request where a lax parser
// would find its end; the refusal ends the connection, so it never runs.
TEST_F(HttpLayer, AmbiguousOrOversizedFramingIsRefusedAndNothingBehindItRuns) {
  const std::string smuggled = createRequest("Schmuggler");
  const std::string len = std::to_string(smuggled.size());
  const std::string post = "POST /api/v2/nickname HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    const char* status;
  };
  const Case cases[] = {
      {"two different lengths", post + "Content-Length: 0\r\nContent-Length: " + len + "\r\n\r\n" + smuggled, "400"},
      {"the same length twice", post + "Content-Length: " + len + "\r\nContent-Length: " + len + "\r\n\r\n" + smuggled,
       "400"},
      {"a list of lengths", post + "Content-Length: " + len + ", " + len + "\r\n\r\n" + smuggled, "400"},
      {"a signed length", post + "Content-Length: +" + len + "\r\n\r\n" + smuggled, "400"},
      {"chunked with a length", post + "Transfer-Encoding: chunked\r\nContent-Length: " + len + "\r\n\r\n" + smuggled,
       "400"},
      {"chunked", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled, "411"},
      {"NUL in a value", post + "X-Note: a" + std::string(1, '\0') + "b\r\nContent-Length: 0\r\n\r\n" + smuggled, "400"},
      {"CR in a value", post + "X-Note: a\rb\r\nContent-Length: 0\r\n\r\n" + smuggled, "400"},
      {"bare LF", post + "X-Note: a\nContent-Length: 0\r\n\r\n" + smuggled, "400"},
      {"folded line", post + "X-Note: a\r\n b\r\nContent-Length: 0\r\n\r\n" + smuggled, "400"},
      {"header section over 16 KiB", post + "X-Big: " + std::string(17 << 10, 'b') + "\r\n\r\n" + smuggled, "431"},
      {"101 header lines",
       [&] {
         std::string s = post;
         for (int i = 0; i < 101; ++i) s += "X-N" + std::to_string(i) + ": 1\r\n";
         return s + "\r\n" + smuggled;
       }(),
       "431"},
      {"request line over 8 KiB", "GET /" + std::string(9 << 10, 'a') + " HTTP/1.1\r\n\r\n" + smuggled, "414"},
      {"body over its cap", post + "Content-Length: 20000\r\n\r\n" + smuggled, "413"},
      {"unknown version", "GET / HTTP/2.0\r\n\r\n" + smuggled, "505"},
      {"no request line", "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n" + smuggled, "400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    conn.send(c.bytes);
    const std::string reply = conn.receive();  // until the server closes
    EXPECT_EQ(reply.rfind(std::string("HTTP/1.1 ") + c.status + " ", 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(count(reply, "HTTP/1.1 "), 1u) << reply;
    EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
    EXPECT_NE(reply.find("\"success\":false"), std::string::npos) << reply;
  }
  EXPECT_EQ(players(), "0");
  // The same smuggled bytes as a proper second request do run: the count can see them.
  RawConnection conn(port);
  conn.send(rankingRequest() + smuggled);
  const std::string both = conn.receive("Schmuggler#");
  EXPECT_EQ(count(both, "HTTP/1.1 200 "), 2u) << both;
  EXPECT_EQ(players(), "1");
}

// Why the layer scans the header section before Beast's parser does: Beast
// alone takes each of these (it reads a repeated or listed length as one,
// unfolds a folded line, and counts bytes, not lines), and the table above
// shows the server refusing every one of them.
TEST(HttpPreScan, RefusesWhatBeastAloneTakes) {
  const std::string post = "POST /api/v2/nickname HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::string manyLines = post;
  for (int i = 0; i < 101; ++i) manyLines += "X-N" + std::to_string(i) + ": 1\r\n";
  const std::pair<const char*, std::string> cases[] = {
      {"the same length twice", post + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n"},
      {"a list of lengths", post + "Content-Length: 5, 5\r\n\r\n"},
      {"a folded line", post + "X-Note: a\r\n b\r\nContent-Length: 0\r\n\r\n"},
      {"101 header lines", manyLines + "Content-Length: 0\r\n\r\n"},
  };
  for (const auto& [what, bytes] : cases) {
    boost::beast::http::request_parser<boost::beast::http::empty_body> parser;
    parser.eager(false);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(bytes), ec);
    EXPECT_FALSE(ec) << what << ": " << ec.message();
    EXPECT_TRUE(parser.is_header_done()) << what;
  }
}

// Public reads have workers of their own: with every one of them held up,
// a write is still answered at once.
TEST(HttpLanes, AWriteNeverWaitsBehindPublicReads) {
  struct Handler : HttpHandler {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reading{0};
    std::optional<HttpResponse> screen(const HttpRequest&) override { return std::nullopt; }
    bool isPublicRead(const HttpRequest& req) override { return req.path == "/lesen"; }
    HttpResponse handle(HttpRequest& req) override {
      if (req.path == "/lesen") {
        ++reading;
        released.wait();
      }
      HttpResponse res;
      res.set_content(req.path, "text/plain");
      return res;
    }
    HttpResponse refusal(int status, std::string_view) override {
      HttpResponse res;
      res.status = status;
      return res;
    }
  } handler;
  HttpSettings settings;
  settings.port = 0;
  settings.workers = 1;
  settings.publicReaders = 1;
  HttpServer http(settings, handler);
  const int port = http.start();
  std::vector<std::unique_ptr<RawConnection>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(std::make_unique<RawConnection>(port, 10));
    readers.back()->send("GET /lesen HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  for (int i = 0; i < 500 && handler.reading == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(handler.reading, 1) << "the one public reader is held up";
  RawConnection writer(port, 5);
  writer.send("POST /schreiben HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  const std::string reply = writer.receive("/schreiben");
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply;
  handler.release.set_value();
  for (auto& r : readers) EXPECT_NE(r->receive("/lesen").find("/lesen"), std::string::npos);
  http.stop();
}

// Four million header lines once took 600 MB: now the request ends at line 101.
TEST_F(HttpLayer, EndlessHeadersAreCutOffEarly) {
  RawConnection conn(port);
  std::string head = "GET /api/v2/highscore/wompelcar/ghost HTTP/1.1\r\n";
  for (int i = 0; i < 4000; ++i) head += "X-Filler: 0123456789\r\n";
  conn.send(head);
  const std::string reply = conn.receive();
  EXPECT_EQ(reply.rfind("HTTP/1.1 431 ", 0), 0u) << reply.substr(0, 200);
}

TEST_F(HttpLayer, SlowClientsAreTimedOutAndIdleOnesClosed) {
  restartWith([](ServerOptions& o) {
    o.headerTimeout = 400ms;
    o.keepAliveIdle = 300ms;
    o.minBodyBytesPerSecond = 1000;
  });
  // A header section that never ends.
  RawConnection header(port, 10);
  header.send("GET /api/v2/highscore/wompelcar/ghost HTTP/1.1\r\nlevel: Trier1\r\n");
  const std::string late = header.receive();
  EXPECT_EQ(late.rfind("HTTP/1.1 408 ", 0), 0u) << late;

  // A connection that never sends a byte is told so too, as the time-out table promises.
  RawConnection silent(port, 10);
  const std::string told = silent.receive();
  EXPECT_EQ(told.rfind("HTTP/1.1 408 ", 0), 0u) << told;

  // A body far below the minimum rate, after its grace time.
  RawConnection body(port, 10);
  body.send(createRequest("Langsam").substr(0, createRequest("Langsam").size() - 10));
  const std::string slow = body.receive();
  EXPECT_EQ(slow.rfind("HTTP/1.1 408 ", 0), 0u) << slow;

  // A kept-alive connection without a further request.
  RawConnection idle(port, 10);
  idle.send(rankingRequest());
  EXPECT_EQ(idle.receive("}").rfind("HTTP/1.1 200 ", 0), 0u);
  EXPECT_TRUE(idle.closedByServer());
  EXPECT_EQ(players(), "0");
}

// A client that waits before its first byte has used up part of its header
// time: a header that would end in time counted from the first byte, but not
// from the connect, is refused. (The pauses are the client's pace.)
TEST_F(HttpLayer, TheHeaderTimeCountsFromTheConnect) {
  restartWith([](ServerOptions& o) { o.headerTimeout = 2000ms; });
  RawConnection conn(port, 10);
  std::this_thread::sleep_for(1500ms);
  const std::string request = rankingRequest();
  conn.send(request.substr(0, 20));
  std::this_thread::sleep_for(1300ms);  // 2.8 s after the connect, 1.3 s after the first byte
  if (!conn.replyWaiting()) conn.send(request.substr(20));
  const std::string reply = conn.receive("}");
  EXPECT_EQ(reply.rfind("HTTP/1.1 408 ", 0), 0u) << reply.substr(0, 200);
}

// 200 clients sending their headers a byte at a time hold sockets, not the server.
TEST_F(HttpLayer, SlowHeadersFromManySocketsDoNotStopOthers) {
  restartWith([](ServerOptions& o) {
    o.threads = 2;
    o.ioThreads = 1;
  });
  const std::string head = "GET /api/v2/highscore/wompelcar/ghost HTTP/1.1\r\nHost: 127.0.0.1\r\nlevel: Trier1\r\n";
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 200; ++i) {
    slow.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(slow.back()->connected());
  }
  double worstMs = 0;
  for (std::size_t byte = 0; byte < 12; ++byte) {
    for (auto& s : slow) s->send(std::string(1, head[byte]));
    const auto t0 = Clock::now();
    const Player p = create("Probe");
    ASSERT_EQ(p.nickname.rfind("Probe#", 0), 0u);
    worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  // A figure for the reader, not a verdict: timing belongs to the benchmarks.
  RecordProperty("probe_worst_ms", std::to_string(worstMs));
  std::cout << "probe answered within " << worstMs << " ms at worst beside 200 slow headers\n";
}

TEST_F(HttpLayer, ManyIdleKeepAliveConnectionsWhileBusyClientsAreServed) {
  restartWith([](ServerOptions& o) {
    o.keepAliveIdle = 60s;  // the idle ones must outlast the busy phase even under a sanitizer
    o.threads = 4;
  });
  std::vector<std::unique_ptr<RawConnection>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<RawConnection>(port, 10));
    idle.back()->send(rankingRequest());
    ASSERT_EQ(idle.back()->receive("}").rfind("HTTP/1.1 200 ", 0), 0u) << i;
  }
  std::atomic<int> served{0};
  std::vector<std::thread> busy;
  for (int t = 0; t < 10; ++t) {
    busy.emplace_back([&, t] {
      httplib::Client c = client();
      const Player p = create("Eilig" + std::to_string(t));
      for (int i = 1; i <= 30; ++i) {
        if (setMoney(p, std::to_string(i))->status == 200) ++served;
        auto r = c.Get("/api/v2/highscore/wompelcar/money/ranking",
                       {{"apitoken", kToken}, {"nickname", p.nickname}});
        if (r && r->status == 200) ++served;
      }
    });
  }
  for (auto& b : busy) b.join();
  EXPECT_EQ(served, 10 * 30 * 2);
  // Every idle connection is still open and answers on the same socket.
  for (std::size_t i = 0; i < idle.size(); ++i) {
    idle[i]->send(rankingRequest("Eilig3#1"));
    ASSERT_EQ(idle[i]->receive("}").rfind("HTTP/1.1 200 ", 0), 0u) << i;
  }
}

// Under load the access log is sampled or off; what went wrong is always there.
TEST_F(HttpLayer, RequestLinesAreSampledButRefusalsAlwaysLogged) {
  for (const std::uint64_t every : {0u, 3u}) {
    SCOPED_TRACE(every);
    restartWith([every](ServerOptions& o) { o.accessLogEvery = every; });
    {
      std::lock_guard lock(logMutex);
      logLines.clear();
    }
    RawConnection conn(port);
    for (int i = 0; i < 9; ++i) {
      conn.send(rankingRequest());
      ASSERT_EQ(conn.receive("]}").rfind("HTTP/1.1 200 ", 0), 0u);
    }
    RawConnection bad(port);
    bad.send("GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n");
    bad.receive();
    ASSERT_TRUE(waitForLog("(repeated Content-Length)"));
    const std::size_t expected = every == 0 ? 0u : 9u / every;
    const auto lines = [&] { return count(allLog(), "GET /api/v2/highscore/wompelcar/money/ranking 200"); };
    for (int i = 0; i < 200 && lines() < expected; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(lines(), expected);
  }
}

// A reply to HEAD has no body, so the reply to the next request is read as one.
TEST_F(HttpLayer, PipelinedRequestsAfterHeadAreAnsweredInOrder) {
  RawConnection conn(port);
  conn.send("HEAD /api/v2/highscore/wompelcar/ghost HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + rankingRequest());
  const std::string replies = conn.receive("]}");
  EXPECT_EQ(replies.rfind("HTTP/1.1 401 ", 0), 0u) << "HEAD asks for the token as GET does: " << replies;
  const auto second = replies.find("\r\n\r\n") + 4;
  EXPECT_EQ(replies.compare(second, 13, "HTTP/1.1 200 "), 0) << replies;
}

TEST_F(HttpLayer, HalfClosedClientGetsItsReply) {
  RawConnection conn(port);
  conn.send(createRequest("Halb"));
  conn.endSending();
  const std::string reply = conn.receive();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply;
  EXPECT_NE(reply.find("Halb#"), std::string::npos) << reply;
  EXPECT_EQ(players(), "1");
}

// The database holds the write back until the client has reset its
// connection: the write still commits, and the log says the reply was lost.
TEST_F(HttpLayer, WriteOfAVanishedClientIsCommittedAndLogged) {
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "scores.db").c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    RawConnection conn(port);
    conn.send(createRequest("Weg"));
    ASSERT_TRUE(test::eventually([&] { return server.requestsInProgress() == 1; }))
        << "the server has read it and waits for the database";
    conn.reset();
  }
  sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  EXPECT_TRUE(waitForLog("POST /api/v2/nickname 200 done, but the reply could not be sent")) << allLog();
  EXPECT_EQ(players(), "1");
  EXPECT_EQ(sql(dir / "scores.db", "SELECT name FROM players"), "Weg");
}

TEST_F(HttpLayer, ConnectionCapsAnswerServiceUnavailable) {
  struct Case {
    const char* what;
    std::function<void(ServerOptions&)> tweak;
  };
  const Case cases[] = {
      {"per address", [](ServerOptions& o) {
         o.maxConnectionsPerAddress = 3;
         o.limitLoopback = true;
       }},
      {"in total", [](ServerOptions& o) { o.maxConnections = 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    restartWith(c.tweak);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 3; ++i) {
      held.push_back(std::make_unique<RawConnection>(port));
      held.back()->send(rankingRequest());
      ASSERT_EQ(held.back()->receive("}").rfind("HTTP/1.1 200 ", 0), 0u);
    }
    RawConnection extra(port);
    extra.send(rankingRequest());
    const std::string refused = extra.receive();
    EXPECT_EQ(refused.rfind("HTTP/1.1 503 ", 0), 0u) << refused;
    EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
    // A freed place is taken again, once the server has seen the close.
    held.pop_back();
    EXPECT_TRUE(test::eventually([&] {
      RawConnection again(port);
      again.send(rankingRequest());
      return again.receive("}").rfind("HTTP/1.1 200 ", 0) == 0;
    }));
  }
}

TEST_F(HttpLayer, StopFinishesRequestsInFlightAndClosesIdleConnections) {
  restartWith([](ServerOptions& o) { o.drainTimeout = 5s; });
  RawConnection idle(port, 10);
  idle.send(rankingRequest());
  ASSERT_EQ(idle.receive("}").rfind("HTTP/1.1 200 ", 0), 0u);

  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "scores.db").c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  RawConnection inFlight(port, 10);
  inFlight.send(createRequest("Letzter"));
  ASSERT_TRUE(test::eventually([&] { return server.requestsInProgress() == 1; })) << "waiting for the database";
  auto stopped = std::async(std::launch::async, [this] { server.stop(); });
  EXPECT_TRUE(idle.closedByServer());
  sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  const std::string reply = inFlight.receive();
  EXPECT_EQ(reply.rfind("HTTP/1.1 200 ", 0), 0u) << reply;
  EXPECT_NE(reply.find("Connection: close"), std::string::npos) << reply;
  stopped.get();
  EXPECT_EQ(players(), "1");
}

}  // namespace
}  // namespace wompel::server::testing
