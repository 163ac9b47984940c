// The backend's store: accounts by device, their session tokens, the title's key-value
// data, and the match results room servers send with the statistics and leaderboards
// made from them. Two kinds share one interface: an SQLite file (the embedded default,
// for one backend process) and a PostgreSQL database (shared by many backend
// processes). Either carries its schema version and is brought up to date when it is
// opened, and either is safe to use from many threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/settings/SettingsStore.h"
#include "services/MatchRecords.h"

struct sqlite3;

namespace hf::services {

namespace sql {
struct BoardStatement;
}

struct DeviceLogin {
  std::int64_t accountId = 0;
  bool newlyCreated = false;
  std::string sessionToken;  // only in memory: the store keeps its hash
};

enum class LoginOutcome { Ok, NoAccount, Failed };

class BackendStore {
 public:
  // The newest schema this build writes; a store with a newer one is refused.
  static constexpr int kSchemaVersion = 2;

  // An SQLite file, made when missing. A `Scratch` store (a simulator's throwaway file)
  // never waits for the disk. Null with `error` set when the file cannot be opened or
  // migrated.
  static std::unique_ptr<BackendStore> Open(const std::filesystem::path& file, std::string& error,
                                            engine::Durability durability = engine::Durability::Durable);
  // A PostgreSQL database named by a libpq connection URI; many processes may open the
  // same one. Null with `error` set when it cannot be reached or migrated.
  static std::unique_ptr<BackendStore> OpenPostgres(const std::string& uri, std::string& error);

  BackendStore() = default;
  virtual ~BackendStore() = default;
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  // Finds the device's account, or creates one when `createAccount` is set, and opens a
  // new session for it (replacing the account's previous one). The same device logging
  // in from many threads (or, on PostgreSQL, many processes) at once still ends with one
  // account.
  virtual LoginOutcome LoginWithDevice(const std::string& deviceId, const std::string& deviceName,
                                       bool createAccount, DeviceLogin& out,
                                       std::string& error) = 0;
  // The account a session token belongs to, if it is a live session.
  virtual std::optional<std::int64_t> AccountForSession(const std::string& token,
                                                        std::string& error) = 0;

  virtual bool GetTitleData(std::map<std::string, std::string>& out, std::string& error) = 0;
  virtual bool SetTitleData(const std::string& key, const std::string& value,
                            std::string& error) = 0;

  // Stores a match's result in one transaction: the match, each player's line, and
  // their all-time and weekly totals. A match id already stored is a Duplicate and
  // changes nothing, even when both arrive at once through different processes; a
  // player naming no account is UnknownAccount (its id in `error`) and stores nothing.
  virtual RecordOutcome RecordMatch(const MatchResult& match, std::string& error) = 0;
  // The account's totals (zero when it has played nothing) and its newest matches.
  virtual bool GetPlayerStats(std::int64_t accountId, int recentLimit, PlayerStats& out,
                              std::string& error) = 0;
  // A page of a leaderboard with the caller's own entry.
  bool ReadLeaderboard(const LeaderboardQuery& query, LeaderboardPage& out, std::string& error);

  // -1 when the store cannot be read.
  virtual std::int64_t AccountCount() = 0;
  virtual int SchemaVersion() = 0;

 protected:
  // Runs a leaderboard statement; each row's columns as text.
  virtual bool QueryBoard(const sql::BoardStatement& statement,
                          std::vector<std::vector<std::string>>& rows, std::string& error) = 0;

 private:
  bool ReadNeighbours(const LeaderboardQuery& query, const LeaderboardEntry& from, bool ahead,
                      std::int64_t count, std::vector<LeaderboardEntry>& out, std::string& error);
};

// True for the `--db` values that name a PostgreSQL database: postgresql:// and
// postgres:// URIs.
bool IsPostgresUri(const std::string& db);

// Opens the store a `--db` value names: a PostgreSQL URI, or else an SQLite file (of the
// given durability; a PostgreSQL server keeps its own).
std::unique_ptr<BackendStore> OpenBackendStore(const std::string& db, std::string& error,
                                               engine::Durability durability = engine::Durability::Durable);

// The SQLite file store. WAL mode lets readers never wait for a writer; every call
// borrows a connection of its own from a small pool.
class SqliteBackendStore final : public BackendStore {
 public:
  ~SqliteBackendStore() override;

  LoginOutcome LoginWithDevice(const std::string& deviceId, const std::string& deviceName,
                               bool createAccount, DeviceLogin& out, std::string& error) override;
  std::optional<std::int64_t> AccountForSession(const std::string& token,
                                                std::string& error) override;

  bool GetTitleData(std::map<std::string, std::string>& out, std::string& error) override;
  bool SetTitleData(const std::string& key, const std::string& value, std::string& error) override;

  RecordOutcome RecordMatch(const MatchResult& match, std::string& error) override;
  bool GetPlayerStats(std::int64_t accountId, int recentLimit, PlayerStats& out,
                      std::string& error) override;

  std::int64_t AccountCount() override;
  int SchemaVersion() override;

 protected:
  bool QueryBoard(const sql::BoardStatement& statement,
                  std::vector<std::vector<std::string>>& rows, std::string& error) override;

 private:
  friend class BackendStore;
  class Lease;
  SqliteBackendStore(std::filesystem::path file, engine::Durability durability);
  sqlite3* Acquire(std::string& error);
  void Release(sqlite3* db);

  std::filesystem::path file_;
  engine::Durability durability_;
  std::mutex mutex_;
  std::vector<sqlite3*> idle_;
  // SQLite lets one writer in at a time and makes the others sleep and retry; queuing
  // this process's writers here instead hands the lock on without those sleeps. Other
  // processes on the same file still meet the busy timeout.
  std::mutex writeMutex_;
};

}  // namespace hf::services
