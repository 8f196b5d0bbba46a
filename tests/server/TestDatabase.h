#pragma once
// The database a server test runs on. Normally a SQLite file in the test's
// folder; when WOMPEL_TEST_POSTGRES names a cluster folder written by
// scripts/pg-cluster.sh (ctest's "pg." tests), a fresh database in that
// throwaway cluster, dropped again at the end.

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace wompel::server::testing {

inline std::string readFirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Runs one statement on a PostgreSQL database; the error text, empty on success.
inline std::string pgExec(const std::string& uri, const std::string& sql) {
  PGconn* c = PQconnectdb(uri.c_str());
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
      error = PQresultErrorMessage(r);
    }
    PQclear(r);
  }
  PQfinish(c);
  return error;
}

// First column of the first row, as text ("" when there is none).
inline std::string pgQuery(const std::string& uri, const std::string& sql) {
  PGconn* c = PQconnectdb(uri.c_str());
  std::string value;
  if (PQstatus(c) == CONNECTION_OK) {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) value = PQgetvalue(r, 0, 0);
    PQclear(r);
  }
  PQfinish(c);
  return value;
}

class TestDatabase {
 public:
  // The cluster folder, empty when the tests run on SQLite.
  static std::string clusterDir() {
    const char* env = std::getenv("WOMPEL_TEST_POSTGRES");
    return env ? env : "";
  }
  static bool postgres() { return !clusterDir().empty(); }

  // The connection string of the cluster's maintenance database; empty (and
  // `reason` set) when no cluster runs.
  static std::string clusterUri(const std::string& dir, std::string& reason) {
    const std::string uri = readFirstLine(std::filesystem::path(dir) / "uri");
    if (uri.empty()) {
      reason = readFirstLine(std::filesystem::path(dir) / "skipped");
      if (reason.empty()) reason = "no PostgreSQL test cluster in " + dir + " (scripts/pg-cluster.sh start DIR)";
    }
    return uri;
  }

  TestDatabase() = default;
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;
  ~TestDatabase() { drop(); }

  // A fresh database named after `file` (a path in the test's folder for
  // SQLite). False, with skipReason() set, when PostgreSQL is asked for but
  // not available.
  bool open(const std::filesystem::path& file) {
    drop();
    if (!postgres()) {
      location_ = file.string();
      return true;
    }
    admin_ = clusterUri(clusterDir(), reason_);
    if (admin_.empty()) return false;
    static std::atomic<int> counter{0};
    name_ = "t" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + file.stem().string();
    for (char& ch : name_) {
      if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    pgExec(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    if (const std::string e = pgExec(admin_, "CREATE DATABASE " + name_); !e.empty()) {
      reason_ = "cannot create a test database: " + e;
      return false;
    }
    location_ = admin_.substr(0, admin_.rfind('/') + 1) + name_;
    return true;
  }

  // What --db takes: the SQLite path or the PostgreSQL URI.
  const std::string& location() const { return location_; }
  const std::string& skipReason() const { return reason_; }

 private:
  void drop() {
    if (!name_.empty()) pgExec(admin_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    name_.clear();
  }
  std::string location_, admin_, name_, reason_;
};

}  // namespace wompel::server::testing
