#include "services/BackendStore.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "services/SecureRandom.h"
#include "services/Sha256.h"

namespace hf::services {
namespace {

// Index i brings a file from schema version i to i + 1.
const char* const kMigrations[] = {
    "CREATE TABLE accounts ("
    "  id INTEGER PRIMARY KEY,"
    "  device_id TEXT NOT NULL UNIQUE,"
    "  device_name TEXT NOT NULL,"
    "  created_at INTEGER NOT NULL,"
    "  last_login_at INTEGER NOT NULL);"
    "CREATE TABLE sessions ("
    "  token_hash TEXT PRIMARY KEY,"
    "  account_id INTEGER NOT NULL UNIQUE REFERENCES accounts(id),"
    "  created_at INTEGER NOT NULL);"
    "CREATE TABLE title_data ("
    "  key TEXT PRIMARY KEY,"
    "  value TEXT NOT NULL);",
};
static_assert(std::size(kMigrations) == BackendStore::kSchemaVersion);

constexpr int kBusyTimeoutMs = 10000;
constexpr std::size_t kTokenBytes = 32;

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string Message(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "out of memory";
}

bool Exec(sqlite3* db, const char* sql, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = message ? message : Message(db);
  sqlite3_free(message);
  return false;
}

// A prepared statement with bound parameters, finalised with the object.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    const unsigned char* t = sqlite3_column_text(stmt_, column);
    int n = sqlite3_column_bytes(stmt_, column);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : "";
  }
  std::string Error() const { return Message(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Takes the write lock at once, so two writers never deadlock upgrading a read.
  bool Begin(std::string& error) { return open_ = Exec(db_, "BEGIN IMMEDIATE", error); }
  bool Commit(std::string& error) {
    if (!Exec(db_, "COMMIT", error)) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

int UserVersion(sqlite3* db) {
  Statement s(db, "PRAGMA user_version");
  return s.Step() == SQLITE_ROW ? static_cast<int>(s.Int(0)) : -1;
}

bool Migrate(sqlite3* db, std::string& error) {
  Transaction tx(db);
  if (!tx.Begin(error)) return false;
  int version = UserVersion(db);
  if (version < 0) {
    error = "cannot read the schema version: " + Message(db);
    return false;
  }
  if (version > BackendStore::kSchemaVersion) {
    error = "the file has schema version " + std::to_string(version) +
            ", newer than this build's " + std::to_string(BackendStore::kSchemaVersion);
    return false;
  }
  for (int v = version; v < BackendStore::kSchemaVersion; ++v) {
    if (!Exec(db, kMigrations[v], error)) {
      error = "migration to schema version " + std::to_string(v + 1) + " failed: " + error;
      return false;
    }
  }
  if (version != BackendStore::kSchemaVersion) {
    std::string pragma = "PRAGMA user_version = " + std::to_string(BackendStore::kSchemaVersion);
    if (!Exec(db, pragma.c_str(), error)) return false;
  }
  return tx.Commit(error);
}

sqlite3* OpenConnection(const std::filesystem::path& file, engine::Durability durability,
                        std::string& error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = "cannot open " + file.string() + ": " + Message(db);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // A scratch file never waits for the disk: losing it to a power cut loses nothing.
  const char* setup = durability == engine::Durability::Durable
                          ? "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON"
                          : "PRAGMA synchronous = OFF; PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON";
  // Turning a fresh file to WAL takes its lock without SQLite's busy handler, so processes
  // opening a new file at once may find it locked: they try again within the busy timeout.
  bool ready = Exec(db, setup, error);
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (!ready && sqlite3_errcode(db) == SQLITE_BUSY && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ready = Exec(db, setup, error);
  }
  if (!ready) {
    error = "cannot set up " + file.string() + ": " + error;
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

class SqliteBackendStore::Lease {
 public:
  Lease(SqliteBackendStore& store, std::string& error) : store_(store), db_(store.Acquire(error)) {}
  ~Lease() {
    if (db_) store_.Release(db_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  sqlite3* get() const { return db_; }

 private:
  SqliteBackendStore& store_;
  sqlite3* db_;
};

SqliteBackendStore::SqliteBackendStore(std::filesystem::path file, engine::Durability durability)
    : file_(std::move(file)), durability_(durability) {}

SqliteBackendStore::~SqliteBackendStore() {
  for (sqlite3* db : idle_) sqlite3_close(db);
}

std::unique_ptr<BackendStore> BackendStore::Open(const std::filesystem::path& file,
                                                 std::string& error,
                                                 engine::Durability durability) {
  sqlite3* db = OpenConnection(file, durability, error);
  if (!db) return nullptr;
  if (!Migrate(db, error)) {
    error = file.string() + ": " + error;
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<SqliteBackendStore> store(new SqliteBackendStore(file, durability));
  store->idle_.push_back(db);
  return store;
}

sqlite3* SqliteBackendStore::Acquire(std::string& error) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return db;
    }
  }
  return OpenConnection(file_, durability_, error);
}

void SqliteBackendStore::Release(sqlite3* db) {
  std::lock_guard lock(mutex_);
  idle_.push_back(db);
}

LoginOutcome SqliteBackendStore::LoginWithDevice(const std::string& deviceId,
                                                 const std::string& deviceName, bool createAccount,
                                                 DeviceLogin& out, std::string& error) {
  std::optional<std::string> token = RandomHex(kTokenBytes);
  if (!token) {
    error = "the system's random source cannot be read";
    return LoginOutcome::Failed;
  }
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return LoginOutcome::Failed;
  std::lock_guard writer(writeMutex_);
  Transaction tx(db);
  if (!tx.Begin(error)) return LoginOutcome::Failed;
  const std::int64_t now = NowSeconds();

  out = DeviceLogin{};
  {
    Statement find(db, "SELECT id FROM accounts WHERE device_id = ?1");
    find.Bind(1, deviceId);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
      out.accountId = find.Int(0);
    } else if (rc != SQLITE_DONE) {
      error = find.Error();
      return LoginOutcome::Failed;
    }
  }
  if (out.accountId == 0) {
    if (!createAccount) return LoginOutcome::NoAccount;
    Statement insert(db,
                     "INSERT INTO accounts (device_id, device_name, created_at, last_login_at) "
                     "VALUES (?1, ?2, ?3, ?3)");
    insert.Bind(1, deviceId).Bind(2, deviceName).Bind(3, now);
    if (insert.Step() != SQLITE_DONE) {
      error = insert.Error();
      return LoginOutcome::Failed;
    }
    out.accountId = sqlite3_last_insert_rowid(db);
    out.newlyCreated = true;
  } else {
    Statement touch(db, "UPDATE accounts SET device_name = ?1, last_login_at = ?2 WHERE id = ?3");
    touch.Bind(1, deviceName).Bind(2, now).Bind(3, out.accountId);
    if (touch.Step() != SQLITE_DONE) {
      error = touch.Error();
      return LoginOutcome::Failed;
    }
  }
  Statement session(db,
                    "INSERT INTO sessions (token_hash, account_id, created_at) VALUES (?1, ?2, ?3) "
                    "ON CONFLICT (account_id) DO UPDATE SET token_hash = excluded.token_hash, "
                    "created_at = excluded.created_at");
  session.Bind(1, Sha256Hex(*token)).Bind(2, out.accountId).Bind(3, now);
  if (session.Step() != SQLITE_DONE) {
    error = session.Error();
    return LoginOutcome::Failed;
  }
  if (!tx.Commit(error)) return LoginOutcome::Failed;
  out.sessionToken = std::move(*token);
  return LoginOutcome::Ok;
}

std::optional<std::int64_t> SqliteBackendStore::AccountForSession(const std::string& token,
                                                                  std::string& error) {
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return std::nullopt;
  Statement find(db, "SELECT account_id FROM sessions WHERE token_hash = ?1");
  find.Bind(1, Sha256Hex(token));
  int rc = find.Step();
  if (rc == SQLITE_ROW) return find.Int(0);
  if (rc != SQLITE_DONE) error = find.Error();
  return std::nullopt;
}

bool SqliteBackendStore::GetTitleData(std::map<std::string, std::string>& out, std::string& error) {
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return false;
  Statement all(db, "SELECT key, value FROM title_data ORDER BY key");
  out.clear();
  int rc;
  while ((rc = all.Step()) == SQLITE_ROW) out[all.Text(0)] = all.Text(1);
  if (rc != SQLITE_DONE) {
    error = all.Error();
    return false;
  }
  return true;
}

bool SqliteBackendStore::SetTitleData(const std::string& key, const std::string& value,
                                      std::string& error) {
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return false;
  std::lock_guard writer(writeMutex_);
  Statement put(db,
                "INSERT INTO title_data (key, value) VALUES (?1, ?2) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  put.Bind(1, key).Bind(2, value);
  if (put.Step() != SQLITE_DONE) {
    error = put.Error();
    return false;
  }
  return true;
}

std::int64_t SqliteBackendStore::AccountCount() {
  std::string error;
  Lease lease(*this, error);
  if (!lease.get()) return -1;
  Statement count(lease.get(), "SELECT COUNT(*) FROM accounts");
  return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
}

int SqliteBackendStore::SchemaVersion() {
  std::string error;
  Lease lease(*this, error);
  return lease.get() ? UserVersion(lease.get()) : -1;
}

}  // namespace hf::services
