/*
 * Keeps accounts, sessions, title data and match results in an SQLite file. Open brings the schema
 * up to date on one connection and puts it in the pool; after that each call borrows a connection
 * through a Lease and runs its Statements on it. Writers also queue on writeMutex_, and writes of
 * several steps run in a Transaction that rolls back on an early return. Declaration order
 * matters: Lease, then writer lock, then Transaction, so that on the way out the rollback comes
 * first and the connection goes back last.
 */
#include "services/BackendStore.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "services/MatchRecordsSql.h"
#include "services/SecureRandom.h"
#include "services/Sha256.h"

namespace hf::services {
namespace {

// Index i brings a file from schema version i to i + 1.
const std::string kMigrations[] = {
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
    sql::MatchTables("INTEGER", "REAL"),
};
// A new schema version needs both a new entry above and a higher kSchemaVersion; changing just one
// stops the build.
static_assert(std::size(kMigrations) == BackendStore::kSchemaVersion);

constexpr int kBusyTimeoutMs = 10000;
constexpr std::size_t kTokenBytes = 32;

// Whole seconds since the Unix epoch, the unit of the created_at and last_login_at columns.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// SQLite leaves the handle null when it cannot allocate one, and then there is no connection to
// ask for a message.
std::string Message(sqlite3* db) {
  return db ? sqlite3_errmsg(db) : "out of memory";
}

// Runs one or more statements separated by semicolons, stopping at the first that fails. The
// message is allocated by SQLite, so it is copied into `error` and then released with
// sqlite3_free, which accepts null.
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
  // A failed prepare leaves stmt_ null instead of throwing. The binds that follow are then
  // rejected by SQLite, Step gives SQLITE_ERROR, and Error still has the reason, so callers need
  // to check only the result of Step.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  Statement& Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text. Callers bind temporaries such as
    // Sha256Hex(token), which are gone before Step runs.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  double Double(int column) { return sqlite3_column_double(stmt_, column); }
  int Columns() { return sqlite3_column_count(stmt_); }
  std::string Text(int column) {
    // The text is asked for before its length, because the first call may convert the value and
    // the byte count must be that of the converted text. NULL becomes an empty string.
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
    // A failed COMMIT leaves open_ set, so the destructor still rolls back and the connection does
    // not return to the pool inside a transaction.
    if (!Exec(db_, "COMMIT", error)) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

// A file SQLite has just made reports 0, so -1 is free to mean that the version could not be read.
int UserVersion(sqlite3* db) {
  Statement s(db, "PRAGMA user_version");
  return s.Step() == SQLITE_ROW ? static_cast<int>(s.Int(0)) : -1;
}

// Brings the file to kSchemaVersion in a single transaction. The version is read after the write
// lock is taken, so of two processes opening an old file the second sees the first one's finished
// work and runs nothing again.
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
  // A new file starts at 0 and runs entries 0 and 1; a file at version 1 runs only entry 1; a file
  // at version 2 skips the loop.
  for (int v = version; v < BackendStore::kSchemaVersion; ++v) {
    if (!Exec(db, kMigrations[v].c_str(), error)) {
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

// Opens and sets up one connection, or returns null with `error` set. The synchronous and
// foreign_keys settings belong to the connection and not to the file, so each pooled connection
// has to go through here. NOMUTEX drops SQLite's own locking per connection, which requires that
// just one thread uses a connection at a time; the pool sees to that.
sqlite3* OpenConnection(const std::filesystem::path& file, engine::Durability durability,
                        std::string& error) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = "cannot open " + file.string() + ": " + Message(db);
    // A failed open can still hand back a handle, which has to be closed; closing null does
    // nothing.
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
  // The steady clock keeps the limit at 10 seconds even if the system time is changed meanwhile.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  // Only a locked file is worth another try; other errors end the loop at once. Running the whole
  // setup again is harmless, since it sets the same values.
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

// Holds a pooled connection for the length of a scope. get() is null when none could be opened,
// with the reason in the `error` given to the constructor. It refers to the store and so must not
// outlive it.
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

// Closes only the connections lying idle, so no call may still be running on the store by now.
SqliteBackendStore::~SqliteBackendStore() {
  for (sqlite3* db : idle_) sqlite3_close(db);
}

std::unique_ptr<BackendStore> BackendStore::Open(const std::filesystem::path& file,
                                                 std::string& error,
                                                 engine::Durability durability) {
  sqlite3* db = OpenConnection(file, durability, error);
  if (!db) return nullptr;
  // Migration happens only here. Connections that Acquire opens later rely on the file being at
  // the current schema already.
  if (!Migrate(db, error)) {
    error = file.string() + ": " + error;
    sqlite3_close(db);
    return nullptr;
  }
  // The constructor is private and reached through friendship, which std::make_unique does not
  // have.
  std::unique_ptr<SqliteBackendStore> store(new SqliteBackendStore(file, durability));
  store->idle_.push_back(db);
  return store;
}

// Hands out the connection returned last, or opens a new one when none is idle. The pool thus
// grows to the largest number of calls that were running at once, and keeps that size until the
// store is destroyed.
sqlite3* SqliteBackendStore::Acquire(std::string& error) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      sqlite3* db = idle_.back();
      idle_.pop_back();
      return db;
    }
  }
  // Opened outside the lock, because opening can wait seconds on a busy file and would hold up
  // calls that need only an idle connection.
  return OpenConnection(file_, durability_, error);
}

// The connection must have no open transaction, or the next borrower's BEGIN would fail.
void SqliteBackendStore::Release(sqlite3* db) {
  std::lock_guard lock(mutex_);
  idle_.push_back(db);
}

LoginOutcome SqliteBackendStore::LoginWithDevice(const std::string& deviceId,
                                                 const std::string& deviceName, bool createAccount,
                                                 DeviceLogin& out, std::string& error) {
  // Drawn before a connection or lock is taken, so a failing random source changes nothing and
  // holds nobody up.
  std::optional<std::string> token = RandomHex(kTokenBytes);
  if (!token) {
    error = "the system's random source cannot be read";
    return LoginOutcome::Failed;
  }
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return LoginOutcome::Failed;
  // Taken before BEGIN IMMEDIATE, so this process's writers wait here and not in SQLite's busy
  // handler.
  std::lock_guard writer(writeMutex_);
  Transaction tx(db);
  if (!tx.Begin(error)) return LoginOutcome::Failed;
  // Read once the write lock is held, so time spent waiting in the queue is not part of the stamp.
  const std::int64_t now = NowSeconds();

  out = DeviceLogin{};
  {
    Statement find(db, "SELECT id FROM accounts WHERE device_id = ?1");
    find.Bind(1, deviceId);
    int rc = find.Step();
    if (rc == SQLITE_ROW) {
      out.accountId = find.Int(0);
    } else if (rc != SQLITE_DONE) {
      // The message is copied before the Transaction's destructor runs ROLLBACK, which would
      // replace the connection's last error.
      error = find.Error();
      return LoginOutcome::Failed;
    }
  }
  // 0 stands for not found: SQLite numbers the rows of an empty table from 1. Lookup and insert
  // share one write transaction, so no other login can add the same device in between.
  if (out.accountId == 0) {
    if (!createAccount) return LoginOutcome::NoAccount;
    Statement insert(db,
                     "INSERT INTO accounts (device_id, device_name, created_at, last_login_at) "
                     "VALUES (?1, ?2, ?3, ?3)");
    // Parameter 3 is used twice in the statement, so a new account has equal creation and login
    // times.
    insert.Bind(1, deviceId).Bind(2, deviceName).Bind(3, now);
    if (insert.Step() != SQLITE_DONE) {
      error = insert.Error();
      return LoginOutcome::Failed;
    }
    // The id column is the table's rowid, and this value is kept per connection, so inserts made
    // through other connections cannot change it.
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
  // account_id is unique in sessions, so an account that has a session gets its row overwritten.
  // The earlier token's hash is gone with it, and that token stops matching from the commit on.
  session.Bind(1, Sha256Hex(*token)).Bind(2, out.accountId).Bind(3, now);
  if (session.Step() != SQLITE_DONE) {
    error = session.Error();
    return LoginOutcome::Failed;
  }
  if (!tx.Commit(error)) return LoginOutcome::Failed;
  // The plain token is handed out only after the commit, so a caller never gets one whose session
  // was rolled back.
  out.sessionToken = std::move(*token);
  return LoginOutcome::Ok;
}

// Hashes the token and looks for the hash, as the table holds no plain tokens. An unknown token
// gives nullopt and leaves `error` as it was; a failed lookup gives nullopt and sets it.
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
  // From here on the old contents are gone, and a failure part way leaves the rows read so far;
  // use `out` only when the result is true.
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
  // A single statement is its own transaction in SQLite, so no Transaction is needed: SQLITE_DONE
  // means the value has been committed.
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

// The match row goes in first and decides whether this is a duplicate; then come each player's
// line and totals, and last the leaderboard changes gathered on the way. Each return before the
// commit undoes all of it.
RecordOutcome SqliteBackendStore::RecordMatch(const MatchResult& match, std::string& error) {
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return RecordOutcome::Failed;
  std::lock_guard writer(writeMutex_);
  Transaction tx(db);
  if (!tx.Begin(error)) return RecordOutcome::Failed;
  {
    Statement insert(db, sql::kInsertMatch);
    insert.Bind(1, match.matchId).Bind(2, match.map).Bind(3, match.mode);
    insert.Bind(4, match.endedAt).Bind(5, NowSeconds());
    int rc = insert.Step();
    // The insert returns a row when it stored the match; finishing without one means that the id
    // was there already.
    if (rc == SQLITE_DONE) return RecordOutcome::Duplicate;
    if (rc != SQLITE_ROW) {
      error = insert.Error();
      return RecordOutcome::Failed;
    }
  }
  // Taken from the end of the match and not from the present time, so a result that arrives late
  // still counts for the week it was played in.
  const std::int64_t week = WeekStart(match.endedAt);
  sql::BoardMoves moves;
  for (const PlayerMatchLine& p : match.players) {
    // Checked by hand so that a missing account gets its own outcome, with the id in `error`, and
    // not a general database failure.
    Statement exists(db, sql::kAccountExists);
    exists.Bind(1, p.accountId);
    int rc = exists.Step();
    if (rc == SQLITE_DONE) {
      error = std::to_string(p.accountId);
      return RecordOutcome::UnknownAccount;
    }
    if (rc != SQLITE_ROW) {
      error = exists.Error();
      return RecordOutcome::Failed;
    }
    Statement line(db, sql::kInsertMatchPlayer);
    line.Bind(1, match.matchId).Bind(2, p.accountId).Bind(3, match.endedAt).Bind(4, p.nickname);
    line.Bind(5, p.kills).Bind(6, p.deaths).Bind(7, p.infections).Bind(8, p.humanSeconds);
    line.Bind(9, p.zombieSeconds).Bind(10, p.roundsWon);
    Statement totals(db, sql::kAddToTotals);
    totals.Bind(1, p.accountId).Bind(2, p.nickname).Bind(3, p.kills).Bind(4, p.deaths);
    totals.Bind(5, p.infections).Bind(6, p.humanSeconds).Bind(7, p.zombieSeconds);
    totals.Bind(8, p.roundsWon);
    Statement weekly(db, sql::kAddToWeek);
    weekly.Bind(1, week).Bind(2, p.accountId).Bind(3, p.kills).Bind(4, p.infections);
    weekly.Bind(5, p.roundsWon);
    if (line.Step() != SQLITE_DONE) {
      error = line.Error();
      return RecordOutcome::Failed;
    }
    // Both statements hand back the updated row, so SQLITE_ROW is success here and SQLITE_DONE is
    // not. They stay active after that one step; the end of each loop pass finalises them, as
    // SQLite refuses to commit while a writing statement is still active.
    for (auto [added, weeklyTotals] : {std::pair{&totals, false}, std::pair{&weekly, true}}) {
      if (added->Step() != SQLITE_ROW) {
        error = added->Error();
        return RecordOutcome::Failed;
      }
      const std::int64_t after[4] = {added->Int(0), added->Int(1), added->Int(2), added->Int(3)};
      sql::AddBoardMoves(week, weeklyTotals, after, p, moves);
    }
  }
  for (const auto& [key, players] : moves) {
    // A count of 0 leaves the board as it is, so no statement is spent on it.
    if (players == 0) continue;
    Statement move(db, sql::kMoveBoardValue);
    // The braces pick the integer overload of Bind; a plain int would convert equally well to
    // double and not compile.
    move.Bind(1, std::int64_t{std::get<0>(key)}).Bind(2, std::get<1>(key));
    move.Bind(3, std::get<2>(key)).Bind(4, players);
    if (move.Step() != SQLITE_DONE) {
      error = move.Error();
      return RecordOutcome::Failed;
    }
  }
  return tx.Commit(error) ? RecordOutcome::Stored : RecordOutcome::Failed;
}

bool SqliteBackendStore::GetPlayerStats(std::int64_t accountId, int recentLimit, PlayerStats& out,
                                        std::string& error) {
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return false;
  out = PlayerStats{};
  out.totals.accountId = accountId;
  // One read transaction, so the totals and the matches agree.
  if (!Exec(db, "BEGIN", error)) return false;
  // Ends the read on every way out. It is declared before the statements, so these are finalised
  // first, and after the Lease, so the connection goes back with no transaction open.
  struct EndRead {
    sqlite3* db;
    ~EndRead() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
  } endRead{db};
  Statement totals(db, sql::kPlayerTotals);
  totals.Bind(1, accountId);
  int rc = totals.Step();
  // No row means an account without matches: the zeros set above stay, and the query for recent
  // matches still runs.
  if (rc == SQLITE_ROW) {
    out.totals.nickname = totals.Text(0);
    out.matches = totals.Int(1);
    out.totals.kills = totals.Int(2);
    out.totals.deaths = totals.Int(3);
    out.totals.infections = totals.Int(4);
    out.totals.humanSeconds = totals.Double(5);
    out.totals.zombieSeconds = totals.Double(6);
    out.totals.roundsWon = totals.Int(7);
  } else if (rc != SQLITE_DONE) {
    error = totals.Error();
    return false;
  }
  Statement recent(db, sql::kRecentMatches);
  recent.Bind(1, accountId).Bind(2, std::int64_t{recentLimit});
  while ((rc = recent.Step()) == SQLITE_ROW) {
    PlayedMatch m;
    m.matchId = recent.Text(0);
    m.map = recent.Text(1);
    m.mode = recent.Text(2);
    m.endedAt = recent.Int(3);
    // The query does not return the account, since it is the one asked for.
    m.line.accountId = accountId;
    m.line.nickname = recent.Text(4);
    m.line.kills = recent.Int(5);
    m.line.deaths = recent.Int(6);
    m.line.infections = recent.Int(7);
    m.line.humanSeconds = recent.Double(8);
    m.line.zombieSeconds = recent.Double(9);
    m.line.roundsWon = recent.Int(10);
    out.recent.push_back(std::move(m));
  }
  if (rc != SQLITE_DONE) {
    error = recent.Error();
    return false;
  }
  return true;
}

bool SqliteBackendStore::QueryBoard(const sql::BoardStatement& statement,
                                    std::vector<std::vector<std::string>>& rows,
                                    std::string& error) {
  rows.clear();
  Lease lease(*this, error);
  sqlite3* db = lease.get();
  if (!db) return false;
  Statement query(db, statement.text.c_str());
  for (std::size_t i = 0; i < statement.params.size(); ++i) {
    // SQL parameters count from 1 and the vector from 0, so params[0] becomes ?1.
    query.Bind(static_cast<int>(i + 1), statement.params[i]);
  }
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) {
    std::vector<std::string>& row = rows.emplace_back();
    for (int c = 0; c < query.Columns(); ++c) row.push_back(query.Text(c));
  }
  if (rc != SQLITE_DONE) {
    error = query.Error();
    return false;
  }
  return true;
}

// No error text reaches the caller: a failed open, prepare or step all come back as -1.
std::int64_t SqliteBackendStore::AccountCount() {
  std::string error;
  Lease lease(*this, error);
  if (!lease.get()) return -1;
  Statement count(lease.get(), "SELECT COUNT(*) FROM accounts");
  return count.Step() == SQLITE_ROW ? count.Int(0) : -1;
}

// Asks the file itself and does not just return kSchemaVersion.
int SqliteBackendStore::SchemaVersion() {
  std::string error;
  Lease lease(*this, error);
  return lease.get() ? UserVersion(lease.get()) : -1;
}

}  // namespace hf::services
