// The store on PostgreSQL, for several backend processes sharing one database. The
// schema and its versions follow the SQLite store's; the database's own row locks and
// unique constraints, not this process's mutexes, keep concurrent logins to one account
// per device, so any number of processes may serve the same database.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "services/BackendStore.h"
#include "services/MatchRecordsSql.h"
#include "services/SecureRandom.h"
#include "services/Sha256.h"

namespace hf::services {
namespace {

// Index i brings a database from schema version i to i + 1; the same steps as the
// SQLite store's, in PostgreSQL's dialect.
const std::string kMigrations[] = {
    "CREATE TABLE accounts ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  device_id TEXT NOT NULL UNIQUE,"
    "  device_name TEXT NOT NULL,"
    "  created_at BIGINT NOT NULL,"
    "  last_login_at BIGINT NOT NULL);"
    "CREATE TABLE sessions ("
    "  token_hash TEXT PRIMARY KEY,"
    "  account_id BIGINT NOT NULL UNIQUE REFERENCES accounts(id),"
    "  created_at BIGINT NOT NULL);"
    "CREATE TABLE title_data ("
    "  key TEXT PRIMARY KEY,"
    "  value TEXT NOT NULL);",
    sql::MatchTables("BIGINT", "DOUBLE PRECISION"),
};
// Migrate indexes kMigrations by version, from the stored one up to kSchemaVersion - 1, so the
// array needs exactly one entry per version: two entries, version 2. A new step goes at the end,
// together with a raised kSchemaVersion.
static_assert(std::size(kMigrations) == BackendStore::kSchemaVersion);

// One row holding the schema version, the counterpart of SQLite's user_version.
constexpr const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version ("
    "  singleton BOOLEAN PRIMARY KEY DEFAULT TRUE CHECK (singleton),"
    "  version INTEGER NOT NULL)";
// Held for the migrating transaction, so processes opening a fresh database at once
// migrate it one after the other.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(72617269)";

constexpr std::size_t kTokenBytes = 32;

std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// libpq's messages end in a newline; log lines and replies add their own.
std::string Trimmed(std::string m) {
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return m;
}

std::string ConnectionMessage(PGconn* conn) {
  return Trimmed(conn ? PQerrorMessage(conn) : "out of memory");
}

// A query's result, cleared with the object.
class Result {
 public:
  // Takes ownership of `r`, which may be null, as PQclear ignores a null pointer. Copying is
  // deleted because two owners would clear one result twice.
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  // True for a command or query that completed.
  bool ok() const {
    ExecStatusType s = PQresultStatus(r_);
    return r_ && (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK);
  }
  int rows() const { return PQntuples(r_); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(r_, row, column),
                       static_cast<std::size_t>(PQgetlength(r_, row, column)));
  }
  std::int64_t Int(int row, int column) const { return std::stoll(Text(row, column)); }
  double Double(int row, int column) const { return std::stod(Text(row, column)); }
  int columns() const { return PQnfields(r_); }
  // A null result means that libpq produced no result object, so only the connection knows the
  // reason. Otherwise the message lives in the result itself and survives later commands on the
  // connection, which RecordMatch relies on.
  std::string Error(PGconn* conn) const {
    if (!r_) return ConnectionMessage(conn);
    return Trimmed(PQresultErrorMessage(r_));
  }

 private:
  PGresult* r_;
};

// A statement's parameters. Texts go in binary form with their lengths, so a byte the
// database cannot hold is refused instead of cutting the text short.
class Params {
 public:
  Params& Add(const std::string& text) {
    values_.push_back(text);
    binary_.push_back(1);
    return *this;
  }
  // Numbers travel as decimal text, which the server parses into the parameter's type. A plain int
  // would be ambiguous between this overload and the double one, hence the std::int64_t{...} at
  // some calls.
  Params& Add(std::int64_t value) {
    values_.push_back(std::to_string(value));
    binary_.push_back(0);
    return *this;
  }
  Params& Add(double value) {
    char text[32];
    // 17 significant digits bring back the exact double when read again: 0.1 is sent as
    // 0.10000000000000001. The longest form, sign and exponent included, is 24 characters and fits
    // the buffer.
    std::snprintf(text, sizeof text, "%.17g", value);
    values_.emplace_back(text);
    binary_.push_back(0);
    return *this;
  }
  // Sends the parameters in the order they were added, the first as $1. The pointers refer to
  // values_, which stays unchanged during the call. With no types given the server infers them
  // from the statement, and the final 0 asks for text results, which Result parses.
  Result Exec(PGconn* conn, const char* sql) const {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (const std::string& v : values_) {
      values.push_back(v.c_str());
      lengths.push_back(static_cast<int>(v.size()));
    }
    return Result(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(),
                               lengths.data(), binary_.data(), 0));
  }

 private:
  std::vector<std::string> values_;
  std::vector<int> binary_;
};

// PQexec accepts several statements in one string, which the first migration step needs;
// PQexecParams takes only one. A failing statement stops the ones after it, and its error is the
// result.
Result Exec(PGconn* conn, const char* sql) {
  return Result(PQexec(conn, sql));
}

bool ExecOk(PGconn* conn, const char* sql, std::string& error) {
  Result r = Exec(conn, sql);
  if (!r.ok()) error = r.Error(conn);
  return r.ok();
}

// Rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(PGconn* conn) : conn_(conn) {}
  ~Transaction() {
    // Methods declare the Transaction after their Lease, so it is destroyed first and the
    // connection returns to the pool outside any transaction. The other order would hand the next
    // caller a half-finished one.
    if (open_) Exec(conn_, "ROLLBACK");
  }
  bool Begin(std::string& error) { return open_ = ExecOk(conn_, "BEGIN", error); }
  // Call it only when every statement before it succeeded. PostgreSQL answers COMMIT in an aborted
  // transaction by rolling back, with a status that ExecOk takes for success, so a skipped check
  // would report lost writes as stored.
  bool Commit(std::string& error) {
    open_ = false;
    return ExecOk(conn_, "COMMIT", error);
  }

 private:
  PGconn* conn_;
  bool open_ = false;
};

// The stored schema version, 0 for a database without one; -1 with `error` set when it
// cannot be read.
int StoredVersion(PGconn* conn, std::string& error) {
  Result r = Exec(conn, "SELECT version FROM schema_version");
  if (!r.ok()) {
    error = r.Error(conn);
    return -1;
  }
  return r.rows() == 0 ? 0 : static_cast<int>(r.Int(0, 0));
}

// Brings the schema up to kSchemaVersion in one transaction. PostgreSQL's CREATE TABLE is
// transactional, so a failing step undoes the earlier ones too, and the next start tries again
// from the same version.
bool Migrate(PGconn* conn, std::string& error) {
  Transaction tx(conn);
  if (!tx.Begin(error) || !ExecOk(conn, kMigrationLock, error) ||
      !ExecOk(conn, kVersionTable, error)) {
    error = "cannot prepare the schema: " + error;
    return false;
  }
  // Read only after the lock is held: a process that waited sees the version the one before it
  // committed and finds nothing left to do.
  int version = StoredVersion(conn, error);
  if (version < 0) {
    error = "cannot read the schema version: " + error;
    return false;
  }
  // Without this check the loop would be skipped and the write below would lower the stored
  // version to this build's number.
  if (version > BackendStore::kSchemaVersion) {
    error = "the database has schema version " + std::to_string(version) +
            ", newer than this build's " + std::to_string(BackendStore::kSchemaVersion);
    return false;
  }
  // Step v leads to version v + 1: a fresh database at 0 runs steps 0 and 1 to reach 2, one at
  // version 1 runs just step 1.
  for (int v = version; v < BackendStore::kSchemaVersion; ++v) {
    if (!ExecOk(conn, kMigrations[v].c_str(), error)) {
      error = "migration to schema version " + std::to_string(v + 1) + " failed: " + error;
      return false;
    }
  }
  if (version != BackendStore::kSchemaVersion) {
    // The insert leaves `singleton` at its default TRUE, so once a row exists the primary key
    // conflicts and that row is updated instead of a second one being added.
    Result put = Params()
                     .Add(std::int64_t{BackendStore::kSchemaVersion})
                     .Exec(conn,
                           "INSERT INTO schema_version (version) VALUES ($1::integer) "
                           "ON CONFLICT (singleton) DO UPDATE SET version = excluded.version");
    if (!put.ok()) {
      error = put.Error(conn);
      return false;
    }
  }
  return tx.Commit(error);
}

PGconn* Connect(const std::string& uri, std::string& error) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // libpq's message names the host and the reason, never the password.
    error = "cannot connect to the PostgreSQL database: " + ConnectionMessage(conn);
    PQfinish(conn);
    return nullptr;
  }
  // Notices (such as "relation already exists, skipping") are not the log's business.
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  return conn;
}

// Each database call leases a connection for its whole length, so calls on different threads work
// on separate connections and wait on each other's work only in the database. The pool grows when
// a call finds none idle.
class PostgresBackendStore final : public BackendStore {
 public:
  explicit PostgresBackendStore(std::string uri) : uri_(std::move(uri)) {}
  ~PostgresBackendStore() override {
    // Closes the idle connections; one still leased would go back to a destroyed pool, so calls
    // must have ended by now.
    for (PGconn* c : idle_) PQfinish(c);
  }

  void Keep(PGconn* conn) { Release(conn); }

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
  // A pooled connection for one call; a connection the server dropped is not pooled again.
  class Lease {
   public:
    // On a failed connect conn_ is null and `error` holds the reason, so each method checks get()
    // before going on.
    Lease(PostgresBackendStore& store, std::string& error)
        : store_(store), conn_(store.Acquire(error)) {}
    ~Lease() {
      if (conn_) store_.Release(conn_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    PGconn* get() const { return conn_; }

   private:
    PostgresBackendStore& store_;
    PGconn* conn_;
  };

  // Takes the most recently returned connection, or opens a new one. Connecting can take long, so
  // it happens after the lock's scope has closed and other calls can still use the pool meanwhile.
  PGconn* Acquire(std::string& error) {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        PGconn* conn = idle_.back();
        idle_.pop_back();
        return conn;
      }
    }
    return Connect(uri_, error);
  }
  void Release(PGconn* conn) {
    // PQstatus tells what libpq learned during the last use, without asking the server. A broken
    // connection is closed here, and a later call opens a fresh one as needed.
    if (PQstatus(conn) != CONNECTION_OK) {
      PQfinish(conn);
      return;
    }
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }

  std::string uri_;
  std::mutex mutex_;
  std::vector<PGconn*> idle_;
};

// Finds or creates the device's account, then gives it a new session, in one transaction: a step
// that fails before the commit leaves neither a new account nor a changed session.
LoginOutcome PostgresBackendStore::LoginWithDevice(const std::string& deviceId,
                                                   const std::string& deviceName,
                                                   bool createAccount, DeviceLogin& out,
                                                   std::string& error) {
  std::optional<std::string> token = RandomHex(kTokenBytes);
  if (!token) {
    error = "the system's random source cannot be read";
    return LoginOutcome::Failed;
  }
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return LoginOutcome::Failed;
  Transaction tx(conn);
  if (!tx.Begin(error)) return LoginOutcome::Failed;
  const std::int64_t now = NowSeconds();

  // An accountId of 0 stands for no account found yet; BIGSERIAL ids start at 1.
  out = DeviceLogin{};
  // The update locks an existing account's row, so logins of one device queue here.
  const char* touchSql =
      "UPDATE accounts SET device_name = $2, last_login_at = $3::bigint "
      "WHERE device_id = $1 RETURNING id";
  Params touchParams;
  touchParams.Add(deviceId).Add(deviceName).Add(now);
  {
    Result touch = touchParams.Exec(conn, touchSql);
    if (!touch.ok()) {
      error = touch.Error(conn);
      return LoginOutcome::Failed;
    }
    if (touch.rows() == 1) out.accountId = touch.Int(0, 0);
  }
  if (out.accountId == 0) {
    if (!createAccount) return LoginOutcome::NoAccount;
    // A login racing this one for the same new device waits on the unique index until
    // the other commits, then inserts nothing and finds that account below.
    Result insert = Params()
                        .Add(deviceId)
                        .Add(deviceName)
                        .Add(now)
                        .Exec(conn,
                              "INSERT INTO accounts (device_id, device_name, created_at, "
                              "last_login_at) VALUES ($1, $2, $3::bigint, $3::bigint) "
                              "ON CONFLICT (device_id) DO NOTHING RETURNING id");
    if (!insert.ok()) {
      error = insert.Error(conn);
      return LoginOutcome::Failed;
    }
    if (insert.rows() == 1) {
      out.accountId = insert.Int(0, 0);
      out.newlyCreated = true;
    } else {
      // Under PostgreSQL's default READ COMMITTED each statement sees what was committed before it
      // began, so this update finds the row the first one missed. newlyCreated stays false, as the
      // other login created the account.
      Result touch = touchParams.Exec(conn, touchSql);
      if (!touch.ok() || touch.rows() != 1) {
        error = touch.ok() ? "the device's account vanished during the login" : touch.Error(conn);
        return LoginOutcome::Failed;
      }
      out.accountId = touch.Int(0, 0);
    }
  }
  // account_id is unique, so an account has one session: a second login overwrites the hash, and
  // the earlier token no longer matches a row. AccountForSession hashes the token it is given the
  // same way.
  Result session = Params()
                       .Add(Sha256Hex(*token))
                       .Add(out.accountId)
                       .Add(now)
                       .Exec(conn,
                             "INSERT INTO sessions (token_hash, account_id, created_at) "
                             "VALUES ($1, $2::bigint, $3::bigint) "
                             "ON CONFLICT (account_id) DO UPDATE SET "
                             "token_hash = excluded.token_hash, created_at = excluded.created_at");
  if (!session.ok()) {
    error = session.Error(conn);
    return LoginOutcome::Failed;
  }
  // The token is handed out only after the commit; before it, the caller could receive one whose
  // session row was rolled back.
  if (!tx.Commit(error)) return LoginOutcome::Failed;
  out.sessionToken = std::move(*token);
  return LoginOutcome::Ok;
}

// An unknown token and a failed lookup both give nullopt. Only the failure sets `error`, which is
// otherwise left alone, so a caller telling the two apart must pass it in empty.
std::optional<std::int64_t> PostgresBackendStore::AccountForSession(const std::string& token,
                                                                    std::string& error) {
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return std::nullopt;
  Result find = Params()
                    .Add(Sha256Hex(token))
                    .Exec(conn, "SELECT account_id FROM sessions WHERE token_hash = $1");
  if (!find.ok()) {
    error = find.Error(conn);
    return std::nullopt;
  }
  if (find.rows() == 1) return find.Int(0, 0);
  return std::nullopt;
}

bool PostgresBackendStore::GetTitleData(std::map<std::string, std::string>& out,
                                        std::string& error) {
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return false;
  Result all = Exec(conn, "SELECT key, value FROM title_data ORDER BY key");
  if (!all.ok()) {
    error = all.Error(conn);
    return false;
  }
  // Cleared only after the query succeeded, so on failure the caller keeps what `out` held.
  out.clear();
  for (int row = 0; row < all.rows(); ++row) out[all.Text(row, 0)] = all.Text(row, 1);
  return true;
}

bool PostgresBackendStore::SetTitleData(const std::string& key, const std::string& value,
                                        std::string& error) {
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return false;
  Result put =
      Params().Add(key).Add(value).Exec(conn,
                                        "INSERT INTO title_data (key, value) VALUES ($1, $2) "
                                        "ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  if (!put.ok()) error = put.Error(conn);
  return put.ok();
}

// Stores the match, each player's line, the totals and the board changes in one transaction. The
// match row goes first and decides whether this post is new, so a repeated matchId cannot add to
// the totals twice.
RecordOutcome PostgresBackendStore::RecordMatch(const MatchResult& match, std::string& error) {
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return RecordOutcome::Failed;
  Transaction tx(conn);
  if (!tx.Begin(error)) return RecordOutcome::Failed;
  // A post racing this one with the same match id waits on the unique index until the
  // other commits (then inserts nothing: a duplicate) or rolls back (then stores it).
  Result insert = Params()
                      .Add(match.matchId)
                      .Add(match.map)
                      .Add(match.mode)
                      .Add(match.endedAt)
                      .Add(NowSeconds())
                      .Exec(conn, sql::ToDollarParams(sql::kInsertMatch).c_str());
  if (!insert.ok()) {
    error = insert.Error(conn);
    return RecordOutcome::Failed;
  }
  if (insert.rows() == 0) return RecordOutcome::Duplicate;
  // Totals rows are locked in account order, so two results sharing players never wait
  // on each other in a cycle.
  std::vector<PlayerMatchLine> players = match.players;
  // With players 7 and 3 in one result and 3 and 7 in another, both go for 3 first, and the second
  // waits there before it has locked any totals row.
  std::sort(players.begin(), players.end(),
            [](const auto& a, const auto& b) { return a.accountId < b.accountId; });
  // Taken from the end of the match, not from the time of the post, so a result that arrives late
  // counts for the week it was played in.
  const std::int64_t week = WeekStart(match.endedAt);
  sql::BoardMoves moves;
  static const std::string kExists = sql::ToDollarParams(sql::kAccountExists);
  static const std::string kLine = sql::ToDollarParams(sql::kInsertMatchPlayer);
  static const std::string kTotals = sql::ToDollarParams(sql::kAddToTotals);
  static const std::string kWeek = sql::ToDollarParams(sql::kAddToWeek);
  for (const PlayerMatchLine& p : players) {
    Result exists = Params().Add(p.accountId).Exec(conn, kExists.c_str());
    if (!exists.ok()) {
      error = exists.Error(conn);
      return RecordOutcome::Failed;
    }
    if (exists.rows() == 0) {
      // For UnknownAccount `error` carries the bare id, not a sentence. Returning also rolls back
      // the match row, so the same matchId can be posted again later without counting as a
      // duplicate.
      error = std::to_string(p.accountId);
      return RecordOutcome::UnknownAccount;
    }
    Result line = Params()
                      .Add(match.matchId)
                      .Add(p.accountId)
                      .Add(match.endedAt)
                      .Add(p.nickname)
                      .Add(p.kills)
                      .Add(p.deaths)
                      .Add(p.infections)
                      .Add(p.humanSeconds)
                      .Add(p.zombieSeconds)
                      .Add(p.roundsWon)
                      .Exec(conn, kLine.c_str());
    Result totals = Params()
                        .Add(p.accountId)
                        .Add(p.nickname)
                        .Add(p.kills)
                        .Add(p.deaths)
                        .Add(p.infections)
                        .Add(p.humanSeconds)
                        .Add(p.zombieSeconds)
                        .Add(p.roundsWon)
                        .Exec(conn, kTotals.c_str());
    Result weekly = Params()
                        .Add(week)
                        .Add(p.accountId)
                        .Add(p.kills)
                        .Add(p.infections)
                        .Add(p.roundsWon)
                        .Exec(conn, kWeek.c_str());
    // Checked in the order they ran: after a failure PostgreSQL refuses the rest of the
    // transaction, so later results would only say that it is aborted, while the first failure
    // names the cause.
    for (const Result* r : {&line, &totals, &weekly}) {
      if (!r->ok()) {
        error = r->Error(conn);
        return RecordOutcome::Failed;
      }
    }
    // Each of the two statements must return one row with the sums after the addition.
    // AddBoardMoves gets them along with the player's line and gathers the changes in `moves`
    // until all players are done.
    for (auto [added, weeklyTotals] : {std::pair{&totals, false}, std::pair{&weekly, true}}) {
      if (added->rows() != 1) {
        error = "the totals were not returned";
        return RecordOutcome::Failed;
      }
      const std::int64_t after[4] = {added->Int(0, 0), added->Int(0, 1), added->Int(0, 2),
                                     added->Int(0, 3)};
      sql::AddBoardMoves(week, weeklyTotals, after, p, moves);
    }
  }
  static const std::string kMove = sql::ToDollarParams(sql::kMoveBoardValue);
  // Sent after the player loop, one statement per key. `players` here is the entry's count and
  // hides the vector above.
  for (const auto& [key, players] : moves) {
    if (players == 0) continue;
    Result move = Params()
                      .Add(std::int64_t{std::get<0>(key)})
                      .Add(std::get<1>(key))
                      .Add(std::get<2>(key))
                      .Add(players)
                      .Exec(conn, kMove.c_str());
    if (!move.ok()) {
      error = move.Error(conn);
      return RecordOutcome::Failed;
    }
  }
  return tx.Commit(error) ? RecordOutcome::Stored : RecordOutcome::Failed;
}

// A player without a totals row is no error: those fields keep their defaults. A failure after the
// reset below can leave `out` partly filled, so use it only when true is returned.
bool PostgresBackendStore::GetPlayerStats(std::int64_t accountId, int recentLimit,
                                          PlayerStats& out, std::string& error) {
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return false;
  out = PlayerStats{};
  out.totals.accountId = accountId;
  // One snapshot, so the totals and the matches agree.
  Transaction tx(conn);
  // PostgreSQL accepts the isolation level only before the transaction's first query, so this must
  // stay directly after BEGIN.
  if (!tx.Begin(error) || !ExecOk(conn, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ", error))
    return false;
  static const std::string kTotals = sql::ToDollarParams(sql::kPlayerTotals);
  static const std::string kRecent = sql::ToDollarParams(sql::kRecentMatches);
  Result totals = Params().Add(accountId).Exec(conn, kTotals.c_str());
  if (!totals.ok()) {
    error = totals.Error(conn);
    return false;
  }
  if (totals.rows() == 1) {
    out.totals.nickname = totals.Text(0, 0);
    out.matches = totals.Int(0, 1);
    out.totals.kills = totals.Int(0, 2);
    out.totals.deaths = totals.Int(0, 3);
    out.totals.infections = totals.Int(0, 4);
    out.totals.humanSeconds = totals.Double(0, 5);
    out.totals.zombieSeconds = totals.Double(0, 6);
    out.totals.roundsWon = totals.Int(0, 7);
  }
  Result recent =
      Params().Add(accountId).Add(std::int64_t{recentLimit}).Exec(conn, kRecent.c_str());
  if (!recent.ok()) {
    error = recent.Error(conn);
    return false;
  }
  for (int row = 0; row < recent.rows(); ++row) {
    PlayedMatch m;
    m.matchId = recent.Text(row, 0);
    m.map = recent.Text(row, 1);
    m.mode = recent.Text(row, 2);
    m.endedAt = recent.Int(row, 3);
    m.line.accountId = accountId;
    m.line.nickname = recent.Text(row, 4);
    m.line.kills = recent.Int(row, 5);
    m.line.deaths = recent.Int(row, 6);
    m.line.infections = recent.Int(row, 7);
    m.line.humanSeconds = recent.Double(row, 8);
    m.line.zombieSeconds = recent.Double(row, 9);
    m.line.roundsWon = recent.Int(row, 10);
    out.recent.push_back(std::move(m));
  }
  return tx.Commit(error);
}

// Runs a statement built elsewhere and returns each value as text, leaving the parsing to the
// caller. An empty `rows` with true means that nothing matched; on failure it is empty too.
bool PostgresBackendStore::QueryBoard(const sql::BoardStatement& statement,
                                      std::vector<std::vector<std::string>>& rows,
                                      std::string& error) {
  rows.clear();
  Lease lease(*this, error);
  PGconn* conn = lease.get();
  if (!conn) return false;
  Params params;
  for (std::int64_t p : statement.params) params.Add(p);
  Result r = params.Exec(conn, sql::ToDollarParams(statement.text).c_str());
  if (!r.ok()) {
    error = r.Error(conn);
    return false;
  }
  for (int row = 0; row < r.rows(); ++row) {
    std::vector<std::string>& out = rows.emplace_back();
    for (int c = 0; c < r.columns(); ++c) out.push_back(r.Text(row, c));
  }
  return true;
}

// -1 stands for a failed connection or query; the message is dropped because the signature has no
// place for it.
std::int64_t PostgresBackendStore::AccountCount() {
  std::string error;
  Lease lease(*this, error);
  if (!lease.get()) return -1;
  Result count = Exec(lease.get(), "SELECT COUNT(*) FROM accounts");
  return count.ok() ? count.Int(0, 0) : -1;
}

int PostgresBackendStore::SchemaVersion() {
  std::string error;
  Lease lease(*this, error);
  return lease.get() ? StoredVersion(lease.get(), error) : -1;
}

}  // namespace

// Connects and migrates before the store exists, so a wrong address or an unusable schema shows at
// opening, not at the first login. Until Keep hands it to the pool, the connection is owned here.
std::unique_ptr<BackendStore> BackendStore::OpenPostgres(const std::string& uri,
                                                         std::string& error) {
  PGconn* conn = Connect(uri, error);
  if (!conn) return nullptr;
  if (!Migrate(conn, error)) {
    error = "the PostgreSQL database: " + error;
    PQfinish(conn);
    return nullptr;
  }
  auto store = std::make_unique<PostgresBackendStore>(uri);
  store->Keep(conn);
  return store;
}

}  // namespace hf::services
