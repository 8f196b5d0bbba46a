// The engine's HTTP client on its own, and the player secrets file.
#include <sys/stat.h>

#include <fstream>

#include "net/NetFixture.h"

namespace wompel::nettest {
namespace {

// Checks the HTTP client against small loopback servers and the player secrets file against
// damaged content on disk. The client tests send a request through the fixture's engine and run
// frames until the request reports done, since the reply arrives while frames go by. Bad URLs and
// a stopped engine must finish a request without any reply. The secrets tests write a broken file
// first, then construct the store on it and look at its warnings, its values and the file it
// leaves behind.
TEST(HttpLoopback, OnlyLoopbackAddressesCount) {
  // The whole 127.x.x.x block counts, while 127.0.0.1.example.org is a host name that only begins
  // like a loopback address, so comparing prefixes is not enough.
  const std::pair<const char*, bool> cases[] = {
      {"localhost", true}, {"LocalHost", true}, {"127.0.0.1", true},       {"127.8.9.10", true},
      {"::1", true},       {"[::1]", true},     {"128.0.0.1", false},      {"10.0.0.1", false},
      {"example.org", false}, {"127.0.0.1.example.org", false}, {"::ffff:8.8.8.8", false}, {"", false},
  };
  for (auto [host, loopback] : cases) EXPECT_EQ(isLoopbackHost(host), loopback) << host;
}

class HttpClientTest : public NetTest {};

TEST_F(HttpClientTest, PostCarriesHeadersAndBodyAndReadsAnErrorStatusAsReply) {
  // The handler fills these on the server's thread, so they are read only after the request is
  // done.
  std::string seenBody, seenHeader;
  OddServer odd([&](const httplib::Request& req, httplib::Response& res) {
    seenBody = req.body;
    seenHeader = req.get_header_value("X-Probe");
    res.status = 418;
    res.set_header("X-Answer", "42");
    res.set_content("Teekanne \xE2\x98\x95", "text/plain");
  });
  HttpRequestOptions o;
  o.method = HttpRequest::Method::Post;
  o.url = odd.baseUrl() + "probe";
  o.headers = {{"X-Probe", "ja\r\nX-Injected: 1"}};
  o.body = "{\"name\":\"J\xC3\xB6rg\"}";
  auto req = http->send(o);
  ASSERT_TRUE(runUntil([&] { return req->isDone(); }));
  EXPECT_FALSE(req->networkError());
  EXPECT_TRUE(req->httpError());
  EXPECT_EQ(req->status(), 418);
  EXPECT_EQ(req->text(), "Teekanne \xE2\x98\x95");
  // Sent as X-Answer and looked up in lower case: the lookup must ignore case.
  EXPECT_EQ(req->responseHeader("x-answer"), "42");
  EXPECT_EQ(seenBody, o.body);
  EXPECT_EQ(seenHeader, "jaX-Injected: 1");  // line breaks cannot start a second header
}

TEST_F(HttpClientTest, BrokenUrlsAndSchemesFailAsNetworkErrors) {
  for (const char* url : {"nicht eine url", "ftp://127.0.0.1/x", "file:///etc/passwd"}) {
    HttpRequestOptions o;
    o.url = url;
    auto req = http->send(o);
    // No frame has run since send(), so the refusal has to happen inside that call.
    EXPECT_TRUE(req->isDone()) << url;
    EXPECT_TRUE(req->networkError()) << url;
  }
  EXPECT_EQ(http->inFlight(), 0u);
}

TEST_F(HttpClientTest, StoppingTheClientFailsRequestsInFlight) {
  // Accepts the connection but never replies, which keeps the request open until the engine goes.
  RawListener silent;
  HttpRequestOptions o;
  o.url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/";
  auto req = http->send(o);
  frames(2);
  capture.reset();  // it reads the engine's log
  engine.reset();   // the HTTP system goes with the engine
  EXPECT_TRUE(req->isDone());
  EXPECT_EQ(req->error(), "HTTP client stopped");
}

TEST(PlayerSecretsFile, DamagedFileIsSetAsideAndStartsEmpty) {
  auto dir = freshDir();
  const auto file = dir / PlayerSecrets::kFileName;
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // store reads it.
  std::ofstream(file) << "{ kaputt";
  std::vector<std::string> warnings;
  PlayerSecrets secrets(file, [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(secrets.size(), 0u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("damaged"), std::string::npos);
  secrets.set("a#1", "s3cr3t");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask strips the file type bits, leaving the permissions: read and write for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A second store has only the file to read from, so set() must already have written it.
  EXPECT_EQ(PlayerSecrets(file).get("a#1"), "s3cr3t");
  std::filesystem::remove_all(dir);
}

TEST(PlayerSecretsFile, AnEditedSecretThatIsNoSecretIsDropped) {
  auto dir = freshDir();
  const auto file = dir / PlayerSecrets::kFileName;
  // In the raw string \r\n stays a JSON escape; parsing turns it into a real line break inside the
  // secret.
  std::ofstream(file) << R"({"format":1,"players":{"a#1":"x\r\nEvil: 1","b#2":"ok"}})";
  std::vector<std::string> warnings;
  PlayerSecrets secrets(file, [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(secrets.get("a#1"), "");
  EXPECT_EQ(secrets.get("b#2"), "ok");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].find("Evil"), std::string::npos) << "the secret stays out of the log";
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wompel::nettest
