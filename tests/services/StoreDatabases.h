// Fresh databases of one store kind for the store tests, named by the `--db` values the
// backend takes: SQLite files in a scratch folder, or databases on a PostgreSQL cluster
// the test process starts for itself (once, on first use).
#pragma once

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PostgresCluster.h"
#include "support/TempDir.h"

namespace hf::testing {

class StoreDatabases {
 public:
  virtual ~StoreDatabases() = default;
  // Why this kind cannot run here, or "" when it can.
  virtual std::string Unavailable() = 0;
  // A new, empty database.
  virtual std::string Create() = 0;
  // Runs SQL straight on a database; its first column's values, or an error message in
  // `error`.
  virtual bool Query(const std::string& db, const std::string& sql,
                     std::vector<std::string>& column, std::string& error) = 0;
  // The SQL that marks a database as written by schema `version`.
  virtual std::string SetVersionSql(int version) = 0;
};

class SqliteDatabases final : public StoreDatabases {
 public:
  std::string Unavailable() override { return ""; }
  std::string Create() override {
    return (dir_.path() / ("store-" + std::to_string(++count_) + ".db")).string();
  }
  bool Query(const std::string& db, const std::string& sql, std::vector<std::string>& column,
             std::string& error) override {
    sqlite3* conn = nullptr;
    bool ok = sqlite3_open(db.c_str(), &conn) == SQLITE_OK;
    column.clear();
    if (ok) {
      ok = sqlite3_exec(
               conn, sql.c_str(),
               [](void* out, int, char** values, char**) {
                 static_cast<std::vector<std::string>*>(out)->emplace_back(values[0] ? values[0]
                                                                                     : "");
                 return 0;
               },
               &column, nullptr) == SQLITE_OK;
    }
    if (!ok) error = sqlite3_errmsg(conn);
    sqlite3_close(conn);
    return ok;
  }
  std::string SetVersionSql(int version) override {
    return "PRAGMA user_version = " + std::to_string(version);
  }

 private:
  testing_support::TempDir dir_{"store"};
  int count_ = 0;
};

class PostgresDatabases final : public StoreDatabases {
 public:
  std::string Unavailable() override {
    if (!cluster_) cluster_ = std::make_unique<testing_support::PostgresCluster>();
    return cluster_->running() ? "" : "PostgreSQL cases skipped: " + cluster_->error();
  }
  std::string Create() override {
    std::string error;
    std::string uri = cluster_->CreateDatabase(error);
    if (uri.empty()) ADD_FAILURE() << "cannot create a database: " << error;
    return uri;
  }
  bool Query(const std::string& db, const std::string& sql, std::vector<std::string>& column,
             std::string& error) override {
    return testing_support::PostgresCluster::Query(db, sql, column, error);
  }
  std::string SetVersionSql(int version) override {
    return "UPDATE schema_version SET version = " + std::to_string(version);
  }

 private:
  std::unique_ptr<testing_support::PostgresCluster> cluster_;
};

}  // namespace hf::testing
