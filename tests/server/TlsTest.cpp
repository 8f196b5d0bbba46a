// HTTPS with a certificate made here: the routes answer over TLS to a client
// that checks the certificate, and unusable key files stop the start.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>

#include "ServerFixture.h"

namespace wompel::server::testing {
namespace {

using nlohmann::json;

// A self-signed P-256 certificate for 127.0.0.1, written as PEM files.
bool writeSelfSigned(const std::filesystem::path& certPath, const std::filesystem::path& keyPath) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  bool ok = key && cert;
  if (ok) {
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      ok = ok && ext && X509_add_ext(cert, ext, -1) == 1;
      X509_EXTENSION_free(ext);
    }
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* c = std::fopen(certPath.c_str(), "w");
    FILE* k = std::fopen(keyPath.c_str(), "w");
    ok = c && k && PEM_write_X509(c, cert) == 1 &&
         PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (c) std::fclose(c);
    if (k) std::fclose(k);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

class Tls : public ServerTest {
 protected:
  void SetUp() override {
    dir = freshDir("tls");
    cert = dir / "cert.pem";
    key = dir / "key.pem";
    ASSERT_TRUE(writeSelfSigned(cert, key));
    startServer();
  }
  void adjust(ServerOptions& o) override {
    o.tlsCert = cert.string();
    o.tlsKey = key.string();
  }
  httplib::Client tlsClient(bool trustOurCert) const {
    httplib::Client c("https://127.0.0.1:" + std::to_string(port));
    c.enable_server_certificate_verification(true);
    if (trustOurCert) c.set_ca_cert_path(cert.c_str());
    c.set_read_timeout(10);
    return c;
  }
  std::filesystem::path cert, key;
};

TEST_F(Tls, RoutesAnswerOverVerifiedHttps) {
  httplib::Client c = tlsClient(true);
  auto created = c.Post("/api/v2/nickname", json{{"apitoken", kToken}, {"nickname", "Sicher"}}.dump(),
                        "application/json");
  ASSERT_TRUE(created) << httplib::to_string(created.error());
  ASSERT_EQ(created->status, 200) << created->body;
  EXPECT_EQ(created->body.rfind("Sicher#", 0), 0u);
  const std::string secret = created->get_header_value("X-Player-Secret");
  EXPECT_EQ(secret.size(), 64u);

  auto money = c.Post("/api/v2/highscore/wompelcar/money/update", {{"X-Player-Secret", secret}},
                      json{{"apitoken", kToken}, {"nickname", created->body}, {"money", "250"}}.dump(),
                      "application/json");
  ASSERT_TRUE(money);
  EXPECT_EQ(money->status, 200) << money->body;
  auto ranking = c.Get("/api/v2/highscore/wompelcar/money/ranking",
                       {{"apitoken", kToken}, {"Cache-Control", "no-cache"}, {"nickname", created->body}});
  ASSERT_TRUE(ranking);
  EXPECT_EQ(json::parse(ranking->body)["me"]["money"], "250");
  // The token is still checked behind TLS.
  auto noToken = c.Get("/api/v2/highscore/wompelcar/money", {{"nickname", created->body}});
  expectJsonError(noToken, 401);
}

TEST_F(Tls, PlainHttpAndUntrustedCertificatesGetNoReply) {
  EXPECT_FALSE(client().Get("/api/v2/highscore/wompelcar/ghost", {{"apitoken", kToken}, {"level", "Nirgendwo1"}}));
  // A client that checks against the system's authorities refuses ours.
  httplib::Client strict = tlsClient(false);
  strict.set_ca_cert_path("/nonexistent");
  auto r = strict.Get("/api/v2/highscore/wompelcar/ghost", {{"apitoken", kToken}, {"level", "Nirgendwo1"}});
  EXPECT_FALSE(r);
  // The server took neither as a request and goes on serving.
  EXPECT_EQ(tlsClient(true).Get("/api/v2/highscore/wompelcar/ghost", {{"apitoken", kToken}, {"level", "Nirgendwo1"}})
                ->status,
            404);
}

// What SIGHUP does after a certificate was renewed in place.
TEST_F(Tls, ReloadServesTheNewCertificateAndKeepsOpenConnections) {
  const httplib::Headers ghost = {{"apitoken", kToken}, {"level", "Nirgendwo1"}};
  httplib::Client open = tlsClient(true);
  open.set_keep_alive(true);
  ASSERT_EQ(open.Get("/api/v2/highscore/wompelcar/ghost", ghost)->status, 404);
  const auto firstCert = dir / "first-cert.pem";
  std::filesystem::copy_file(cert, firstCert);
  ASSERT_TRUE(writeSelfSigned(cert, key));
  server.reloadTls();

  auto renewed = tlsClient(true).Get("/api/v2/highscore/wompelcar/ghost", ghost);
  ASSERT_TRUE(renewed) << httplib::to_string(renewed.error());
  EXPECT_EQ(renewed->status, 404);
  httplib::Client stale("https://127.0.0.1:" + std::to_string(port));
  stale.enable_server_certificate_verification(true);
  stale.set_ca_cert_path(firstCert.c_str());
  EXPECT_FALSE(stale.Get("/api/v2/highscore/wompelcar/ghost", ghost));
  EXPECT_EQ(open.Get("/api/v2/highscore/wompelcar/ghost", ghost)->status, 404);  // same connection, old certificate

  // Unusable files are refused and the pair in use stays.
  std::ofstream(key) << "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
  EXPECT_THROW(server.reloadTls(), std::runtime_error);
  EXPECT_EQ(tlsClient(true).Get("/api/v2/highscore/wompelcar/ghost", ghost)->status, 404);
}

TEST_F(Tls, UnusableKeyFilesStopTheStart) {
  server.stop();
  const auto garbage = dir / "garbage.pem";
  std::ofstream(garbage) << "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
  const auto otherCert = dir / "other-cert.pem", otherKey = dir / "other-key.pem";
  ASSERT_TRUE(writeSelfSigned(otherCert, otherKey));
  struct Case {
    std::filesystem::path cert, key;
  } cases[] = {
      {cert, dir / "missing.pem"},
      {cert, garbage},
      {garbage, key},
      {cert, otherKey},  // key of another certificate
      {cert, ""},        // only half of the pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert.string() + " / " + c.key.string());
    ServerOptions o;
    o.port = 0;
    o.dbPath = (dir / "scores.db").string();
    o.apiToken = kToken;
    o.tlsCert = c.cert.string();
    o.tlsKey = c.key.string();
    o.log = [](std::string_view) {};
    ScoreServer s;
    EXPECT_THROW(s.start(o), std::runtime_error);
    EXPECT_FALSE(s.running());
  }
  startServer();
}

}  // namespace
}  // namespace wompel::server::testing
