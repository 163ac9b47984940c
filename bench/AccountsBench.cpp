// Accounts at scale, on SQLite and on a PostgreSQL cluster of the benchmark's own:
// - a leaderboard read (the caller's rank and the page around it, through HTTP on a
//   kept-alive connection) with 100,000 accounts on the boards, callers and boards drawn
//   at random; its p50 and p99;
// - a login storm: 10,000 logins of new devices from 50 connections against two
//   hordefall-backend processes on one database, as fast as they are answered; logins
//   per second in all and per process, 5xx replies, and accounts made beyond one per
//   device.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/BackendHost.h"
#include "services/BackendProtocol.h"
#include "services/MatchRecords.h"
#include "support/ChildProcess.h"
#include "support/PostgresCluster.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using hf::testing_support::PostgresCluster;
using hf::testing_support::TempDir;

// Accounts get the ids 1 to kAccounts and the device ids bench-1 to bench-100000, and the callers
// are drawn from that same range, so both must follow this one constant.
constexpr int kAccounts = 100'000;
constexpr int kCallers = 200;

// Wall-clock time, because the week's start is a calendar matter; the steady clock used for the
// latencies has no fixed epoch.
std::int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Nearest sample at or below the rank, without interpolation: for 2,000 values p50 is index 0.50 *
// 1999 = 999.5, cut to 999, and p99 is index 1979. The vector comes by value, so sorting leaves
// the caller's order alone. The empty check also keeps size() - 1 from wrapping around.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A fresh database of either kind, named by its `--db` value, with SQL run straight on it.
class BenchDatabase {
 public:
  // Throws when the cluster or its database cannot be had; the benchmarks catch that and report
  // themselves as skipped.
  explicit BenchDatabase(bool postgres) : dir_("accounts-bench") {
    if (!postgres) {
      db_ = (dir_.path() / "bench.db").string();
      return;
    }
    cluster_ = std::make_unique<PostgresCluster>();
    if (!cluster_->running()) throw std::runtime_error(cluster_->error());
    std::string error;
    db_ = cluster_->CreateDatabase(error);
    if (db_.empty()) throw std::runtime_error(error);
  }
  const std::string& db() const { return db_; }
  bool postgres() const { return cluster_ != nullptr; }
  // On SQLite each call opens and closes its own connection, so a transaction must begin and
  // commit within one `sql` string.
  void Execute(const std::string& sql) {
    std::string error;
    if (cluster_) {
      if (!PostgresCluster::Execute(db_, sql, error)) throw std::runtime_error(error);
      return;
    }
    sqlite3* conn = nullptr;
    sqlite3_open(db_.c_str(), &conn);
    char* message = nullptr;
    if (sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // SQLite allocated the message, so it is copied before sqlite3_free releases it.
      error = message ? message : "sqlite error";
      sqlite3_free(message);
      sqlite3_close(conn);
      throw std::runtime_error(error);
    }
    sqlite3_close(conn);
  }

 private:
  TempDir dir_;
  std::unique_ptr<PostgresCluster> cluster_;
  std::string db_;
};

// How many entries hold each value of each board, as storing the results would have
// counted them.
std::string CountValues(const std::string& week) {
  // Builds one INSERT from six SELECTs, three boards by all-time and weekly, with week 0 marking
  // all-time. If 200 players have 12 kills in all, the row is (0, 0, 12, 200). The board number is
  // the index into `columns`, and the values go in by position.
  std::string sql = "INSERT INTO board_values ";
  const char* columns[] = {"kills", "infections", "rounds_won"};
  for (int board = 0; board < 3; ++board) {
    for (bool weekly : {false, true}) {
      if (board > 0 || weekly) sql += " UNION ALL ";
      sql += "SELECT " + std::to_string(board) + ", " + (weekly ? week : std::string("0")) +
             ", " + columns[board] + ", COUNT(*) FROM " +
             (weekly ? "weekly_totals" : "player_totals") + " GROUP BY " + columns[board];
    }
  }
  return sql;
}

// 100,000 accounts, each with all-time and this week's totals drawn at random, written
// straight into the tables the backend made.
void FillBoards(BenchDatabase& d) {
  // Taken once, so that the weekly totals and their counts carry the same week even if the clock
  // passes into a new one meanwhile.
  const std::string week = std::to_string(hf::services::WeekStart(NowSeconds()));
  const std::string n = std::to_string(kAccounts);
  if (d.postgres()) {
    d.Execute("INSERT INTO accounts (id, device_id, device_name, created_at, last_login_at) "
              "SELECT i, 'bench-' || i, 'Pixel', 0, 0 FROM generate_series(1, " + n + ") i");
    // Rows inserted with explicit ids do not advance the sequence. Without this the next new
    // account would be given an id already taken; with it the next one is 100,001.
    d.Execute("SELECT setval('accounts_id_seq', " + n + ")");
    // Filled by position, so the values must keep the order of the table's columns. The cast to
    // bigint rounds, which gives 0 to 500 here, where the SQLite branch's remainder gives 0 to
    // 499.
    d.Execute("INSERT INTO player_totals SELECT i, 'bot-' || i, 10, (random() * 500)::bigint, "
              "0, (random() * 300)::bigint, 0, 0, (random() * 40)::bigint "
              "FROM generate_series(1, " + n + ") i");
    d.Execute("INSERT INTO weekly_totals SELECT " + week + ", i, 3, (random() * 50)::bigint, "
              "(random() * 30)::bigint, (random() * 4)::bigint FROM generate_series(1, " + n +
              ") i");
    // Has to follow both totals tables, whose rows it counts.
    d.Execute(CountValues(week));
    // Gives the planner fresh statistics after the bulk insert, so the timed reads are not planned
    // for empty tables.
    d.Execute("VACUUM ANALYZE");
    return;
  }
  // A WITH clause belongs to a single statement, so this number series is repeated in front of
  // each INSERT below.
  const std::string series =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + ") ";
  // One transaction spares a commit per statement, and the counts still see the new totals because
  // they run on the same connection.
  d.Execute("BEGIN;" + series +
            "INSERT INTO accounts (id, device_id, device_name, created_at, last_login_at) "
            "SELECT i, 'bench-' || i, 'Pixel', 0, 0 FROM n;" + series +
            "INSERT INTO player_totals SELECT i, 'bot-' || i, 10, abs(random()) % 500, 0, "
            "abs(random()) % 300, 0, 0, abs(random()) % 40 FROM n;" + series +
            "INSERT INTO weekly_totals SELECT " + week +
            ", i, 3, abs(random()) % 50, abs(random()) % 30, abs(random()) % 4 FROM n;" +
            CountValues(week) + "; COMMIT; ANALYZE");
}

void BM_LeaderboardReadAt100kAccounts(benchmark::State& state) {
  const bool postgres = state.range(0) != 0;
  // Declared before the host, so the host is destroyed first, while the database it serves is
  // still there.
  std::unique_ptr<BenchDatabase> database;
  std::unique_ptr<hf::services::BackendHost> host;
  std::vector<std::string> tokens;
  try {
    database = std::make_unique<BenchDatabase>(postgres);
    std::string error;
    // Opening the store makes the tables; the boards are filled beside it.
    host = hf::services::BackendHost::Start(database->db(), "127.0.0.1", 0, {}, error);
    if (!host) throw std::runtime_error(error);
    FillBoards(*database);
    // Fixed seeds, here and for the reads, give both databases the same callers and the same
    // sequence of requests.
    std::mt19937 pick(7);
    for (int i = 0; i < kCallers; ++i) {
      hf::services::DeviceLogin login;
      std::string device = "bench-" + std::to_string(1 + pick() % kAccounts);
      if (host->store().LoginWithDevice(device, "Pixel", false, login, error) !=
          hf::services::LoginOutcome::Ok)
        throw std::runtime_error("login of " + device + " failed: " + error);
      tokens.push_back(login.sessionToken);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const char* const boards[] = {"kills",        "infections",        "wins",
                                "kills-weekly", "infections-weekly", "wins-weekly"};
  httplib::Client client(host->url());
  // With the connection kept, only a request that has to connect pays for it, and without Nagle's
  // algorithm small writes are not held back.
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::mt19937 pick(11);
  std::vector<double> latenciesMs;
  long failures = 0;
  for (auto _ : state) {
    const std::string& token = tokens[pick() % tokens.size()];
    std::string path = std::string(hf::services::protocol::kLeaderboardsPath) +
                       boards[pick() % std::size(boards)] + "?around=ME&limit=10";
    // Each request is timed by hand because percentiles need the single samples; picking the
    // caller and building the path stay outside. Failed requests are in the latencies too.
    auto t0 = Clock::now();
    auto r = client.Get(path, {{"Authorization", "Bearer " + token}});
    latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!r || r->status != 200) ++failures;
  }
  state.counters["p50_ms"] = Percentile(latenciesMs, 0.50);
  state.counters["p99_ms"] = Percentile(latenciesMs, 0.99);
  state.counters["failures"] = static_cast<double>(failures);
}
// A fixed count keeps the percentiles comparable: of 2,000 samples, 20 lie beyond the p99 index.
BENCHMARK(BM_LeaderboardReadAt100kAccounts)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// A hordefall-backend program serving a database, and its address.
class BackendProgram : public hf::testing_support::ChildProcess {
 public:
  // Returns only once the program has printed its address, so a constructed object can be sent
  // requests at once. Port 0 lets the system pick a free port, which is why two can run side by
  // side.
  explicit BackendProgram(const std::string& db)
      : ChildProcess(HF_BACKEND_BINARY,
                     {"--db", db, "--host", "127.0.0.1", "--port", "0", "--log-level", "error"},
                     /*quiet=*/true) {
    // Only this first line is examined; no line within 20 seconds, or a different one, counts as a
    // failed start.
    std::optional<std::string> line = ReadLine(Clock::now() + std::chrono::seconds(20));
    std::smatch m;
    if (!line || !std::regex_search(*line, m, std::regex("listening on (127\\.0\\.0\\.1:\\d+)")))
      throw std::runtime_error("the backend program did not start");
    url_ = "http://" + m[1].str();
  }
  const std::string& url() const { return url_; }

 private:
  std::string url_;
};

// Fifty threads take login numbers from one shared counter until 10,000 are used up, and the time
// of the whole storm is reported as the iteration's time.
void BM_LoginStormTwoProcesses(benchmark::State& state) {
  const bool postgres = state.range(0) != 0;
  constexpr int kConnections = 50;
  constexpr int kLogins = 10'000;
  std::unique_ptr<BenchDatabase> database;
  std::vector<std::unique_ptr<BackendProgram>> programs;
  try {
    database = std::make_unique<BenchDatabase>(postgres);
    // Each constructor waits for its program to listen, so the second starts only after the first
    // is serving the database.
    for (int i = 0; i < 2; ++i) programs.push_back(std::make_unique<BackendProgram>(database->db()));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  std::atomic<long> serverErrors{0}, otherFailures{0}, created{0};
  // One list per thread, so recording a latency needs no lock; they are merged after the joins.
  std::vector<std::vector<double>> latencies(kConnections);
  double seconds = 0;
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> connections;
    auto start = Clock::now();
    for (int c = 0; c < kConnections; ++c) {
      connections.emplace_back([&, c] {
        // Even connections go to the first process and odd ones to the second, 25 each.
        httplib::Client client(programs[c % 2]->url());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(30, 0);
        // The atomic increment hands each number to exactly one thread; a thread that draws 10,000
        // or more stops.
        for (int i = next++; i < kLogins; i = next++) {
          // Every tenth device logs in a second time at once, through the other process.
          const int device = i % 10 == 9 ? i - 1 : i;
          nlohmann::json body{{"titleId", "hordefall"},
                              {"deviceName", "Bench phone"},
                              {"deviceId", "storm-" + std::to_string(device)},
                              {"createAccount", true}};
          auto t0 = Clock::now();
          auto r = client.Post(hf::services::protocol::kLoginWithDevicePath, body.dump(),
                               "application/json");
          latencies[c].push_back(
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
          if (!r) {
            ++otherFailures;
          } else if (r->status >= 500) {
            ++serverErrors;
          } else if (r->status != 200) {
            ++otherFailures;
          } else if (nlohmann::json::parse(r->body)["newlyCreated"].get<bool>()) {
            // Counts what the replies claim: two replies for one device that both say newly
            // created show up as an extra account.
            ++created;
          }
        }
      });
    }
    for (auto& t : connections) t.join();
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
  }
  std::vector<double> all;
  for (auto& v : latencies) all.insert(all.end(), v.begin(), v.end());
  // Numbers ending in 9 reuse the device before them, so 10,000 logins come from 9,000 devices.
  const long devices = kLogins - kLogins / 10;
  state.counters["seconds"] = seconds;
  state.counters["logins_per_s"] = kLogins / seconds;
  state.counters["logins_per_s_per_process"] = kLogins / seconds / 2;
  state.counters["p99_ms"] = Percentile(all, 0.99);
  state.counters["5xx"] = static_cast<double>(serverErrors.load());
  state.counters["failures"] = static_cast<double>(otherFailures.load());
  // Zero when each device was reported created once; failed logins can push it below zero, so read
  // it together with the failure counters.
  state.counters["extra_accounts"] = static_cast<double>(created.load() - devices);
}
// A single iteration, because the storm's device ids are new only once: a second pass would log in
// to accounts that already exist.
BENCHMARK(BM_LoginStormTwoProcesses)
    ->ArgName("postgres")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
