// Two hordefall-backend processes serving one PostgreSQL database answer as one backend:
// accounts, sessions and title data made through either are seen through both, and
// phones racing through both for one new device make one account.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/BackendProtocol.h"
#include "services/Hmac.h"
#include "support/ChildProcess.h"
#include "support/PostgresCluster.h"
#include "support/TempDir.h"

namespace hf::testing {
namespace {

using nlohmann::json;
using testing_support::ChildProcess;

// A running backend program and its address.
class BackendProcess : public ChildProcess {
 public:
  explicit BackendProcess(const std::vector<std::string>& args)
      : ChildProcess(HF_BACKEND_BINARY, args, /*quiet=*/true) {
    std::optional<std::string> line = ReadLine(Clock::now() + std::chrono::seconds(10));
    std::smatch m;
    if (line && std::regex_search(*line, m, std::regex("listening on (127\\.0\\.0\\.1:\\d+)"))) {
      url_ = "http://" + m[1].str();
    }
  }
  const std::string& url() const { return url_; }
  // Sends SIGTERM, waits up to ten seconds for the program to end and hands back its exit code, so
  // expecting 0 checks that the program stopped in an orderly way.
  int Stop() {
    Signal(SIGTERM);
    WaitExit(Clock::now() + std::chrono::seconds(10));
    return exitCode();
  }

 private:
  std::string url_;
};

// For commands that end by themselves, such as set-title-data. Nothing is signalled here, only
// waited for.
int RunToExit(const std::vector<std::string>& args) {
  ChildProcess p(HF_BACKEND_BINARY, args, /*quiet=*/true);
  p.WaitExit(ChildProcess::Clock::now() + std::chrono::seconds(10));
  return p.exitCode();
}

// Logs a device in, creating its account if need be. No reply or a status other than 200 gives a
// null json, on which contains("accountId") is false, so callers can test for failure without a
// separate flag.
json Login(const std::string& url, const std::string& device) {
  httplib::Client http(url);
  json body{{"titleId", "hordefall"},
            {"deviceName", "Pixel"},
            {"deviceId", device},
            {"createAccount", true}};
  auto r = http.Post(services::protocol::kLoginWithDevicePath, body.dump(), "application/json");
  if (!r || r->status != 200) return json();
  return json::parse(r->body);
}

// Reads the title data with a session token. A failure gives a null json here too, and looking up
// ["data"]["Version"] in it yields null, so a comparison with the expected text fails instead of
// throwing.
json TitleData(const std::string& url, const std::string& token) {
  httplib::Client http(url);
  auto r = http.Get(services::protocol::kTitleDataPath, {{"Authorization", "Bearer " + token}});
  if (!r || r->status != 200) return json();
  return json::parse(r->body);
}

TEST(BackendProcesses, TwoProcessesOnOnePostgresDatabaseAnswerAsOne) {
  testing_support::PostgresCluster cluster;
  // A machine on which no PostgreSQL cluster could be started skips the test rather than failing
  // it.
  if (!cluster.running()) GTEST_SKIP() << "PostgreSQL case skipped: " << cluster.error();
  std::string error;
  const std::string db = cluster.CreateDatabase(error);
  ASSERT_FALSE(db.empty()) << error;

  // A third, short-lived process writes the version before either server starts, so both servers
  // can have it only from the database.
  ASSERT_EQ(RunToExit({"set-title-data", "Version", "2.0", "--db", db}), 0);
  // Port 0 lets the system pick a free port for each process. The constructor learns the real one
  // from the line the program prints.
  BackendProcess a({"--db", db, "--host", "127.0.0.1", "--port", "0"});
  BackendProcess b({"--db", db, "--host", "127.0.0.1", "--port", "0"});
  ASSERT_FALSE(a.url().empty());
  ASSERT_FALSE(b.url().empty());

  json first = Login(a.url(), "phone-1");
  ASSERT_TRUE(first.contains("accountId")) << first;
  EXPECT_TRUE(first["newlyCreated"].get<bool>());
  EXPECT_EQ(TitleData(b.url(), first["sessionToken"])["data"]["Version"], "2.0")
      << "a session opened through one process is honoured by the other";
  // The account was made through the first process, so the second must find it in the database and
  // not make another.
  json second = Login(b.url(), "phone-1");
  EXPECT_FALSE(second["newlyCreated"].get<bool>());
  EXPECT_EQ(second["accountId"], first["accountId"]);

  // Phones racing through both processes for the same new devices.
  constexpr int kDevices = 10;
  constexpr int kLoginsPerDevice = 4;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // reallocates under them.
  std::vector<json> replies(kDevices * kLoginsPerDevice);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDevices * kLoginsPerDevice; ++i) {
    threads.emplace_back([&, i] {
      replies[i] = Login(i % 2 == 0 ? a.url() : b.url(), "racer-" + std::to_string(i % kDevices));
    });
  }
  for (auto& t : threads) t.join();
  for (int d = 0; d < kDevices; ++d) {
    std::set<std::int64_t> ids;
    int created = 0;
    // Stepping by kDevices visits the logins of one device: for d = 3 they are 3, 13, 23 and 33.
    for (int i = d; i < kDevices * kLoginsPerDevice; i += kDevices) {
      ASSERT_TRUE(replies[i].contains("accountId")) << "login " << i << " failed";
      ids.insert(replies[i]["accountId"].get<std::int64_t>());
      created += replies[i]["newlyCreated"].get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 1u) << "device " << d;
    EXPECT_EQ(created, 1) << "device " << d;
  }
  std::vector<std::string> count;
  ASSERT_TRUE(cluster.Query(db, "SELECT COUNT(*) FROM accounts", count, error)) << error;
  // The ten racing devices and phone-1 make 11 accounts.
  EXPECT_EQ(count, std::vector<std::string>{std::to_string(1 + kDevices)});

  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
}

// A storm of logins through two processes on one database, phones of one device racing
// each other through both, then room servers posting every result through both: no
// reply is a 5xx, no device gets two accounts, and no result is lost or stored twice.
TEST(BackendProcesses, ALoginStormThroughTwoProcessesLosesAndDoublesNothing) {
  testing_support::PostgresCluster cluster;
  if (!cluster.running()) GTEST_SKIP() << "PostgreSQL case skipped: " << cluster.error();
  std::string error;
  const std::string db = cluster.CreateDatabase(error);
  ASSERT_FALSE(db.empty()) << error;
  testing_support::TempDir dir("storm");
  const std::string keyFile = (dir.path() / "room.key").string();
  const std::string key = "storm test key";
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // process reads it. The requests below are signed with the key without its newline, so the
  // program must drop that newline for them to be accepted.
  std::ofstream(keyFile) << key << "\n";

  std::vector<std::string> args = {"--db", db, "--host", "127.0.0.1", "--port", "0",
                                   "--room-key", keyFile, "--log-level", "error"};
  // Both processes get the same key file, so a result signed once is valid at either.
  BackendProcess a(args), b(args);
  ASSERT_FALSE(a.url().empty());
  ASSERT_FALSE(b.url().empty());

  constexpr int kConnections = 20;
  constexpr int kLogins = 500;  // two for each device, at once through either process
  constexpr int kDevices = kLogins / 2;
  constexpr int kMatchesPerConnection = 5;
  std::mutex mutex;
  std::map<int, std::set<std::int64_t>> accountsOfDevice;
  std::map<int, int> status;  // replies by HTTP status, 0 for none
  std::atomic<int> created{0};
  // Takes the mutex itself, so it must not be called by a thread that already holds it.
  auto count = [&](int s) {
    std::lock_guard lock(mutex);
    ++status[s];
  };
  // Runs one function on kConnections threads, passing each its number, and joins them all before
  // returning. After that the maps can be read without the lock.
  auto run = [&](auto perConnection) {
    std::vector<std::thread> threads;
    for (int c = 0; c < kConnections; ++c) threads.emplace_back(perConnection, c);
    for (auto& t : threads) t.join();
  };
  run([&](int c) {
    httplib::Client toA(a.url()), toB(b.url());
    // Thread c takes logins c, c + 20, c + 40 and so on, 25 in all. Logins 0 and 1 are both for
    // device 0, the first through a and the second through b, and belong to different threads, so
    // the two race.
    for (int k = c; k < kLogins; k += kConnections) {
      const int device = k / 2;
      json body{{"titleId", "hordefall"}, {"deviceName", "Pixel"},
                {"deviceId", "storm-" + std::to_string(device)}, {"createAccount", true}};
      auto r = (k % 2 == 0 ? toA : toB)
                   .Post(services::protocol::kLoginWithDevicePath, body.dump(), "application/json");
      count(r ? r->status : 0);
      if (!r || r->status != 200) continue;
      json reply = json::parse(r->body);
      created += reply["newlyCreated"].get<bool>() ? 1 : 0;
      std::lock_guard lock(mutex);
      accountsOfDevice[device].insert(reply["accountId"].get<std::int64_t>());
    }
  });
  // Comparing the whole map rules out any other status and any missing reply. It stops the test on
  // failure because the matches below take an account from every device's set.
  ASSERT_EQ(status, (std::map<int, int>{{200, kLogins}}));
  ASSERT_EQ(accountsOfDevice.size(), static_cast<std::size_t>(kDevices));
  for (const auto& [device, ids] : accountsOfDevice) EXPECT_EQ(ids.size(), 1u) << device;
  EXPECT_EQ(created.load(), kDevices);

  // Every match is posted through both processes at once; three players each.
  std::map<bool, int> stored;
  // The map is used again for the match posts and must not still hold the 500 logins.
  status.clear();
  run([&](int c) {
    httplib::Client toA(a.url()), toB(b.url());
    for (int m = 0; m < kMatchesPerConnection; ++m) {
      // Gives each connection its own five matches: connection 3 posts 15 to 19, and all of them
      // together cover 0 to 99.
      const int match = c * kMatchesPerConnection + m;
      json players = json::array();
      for (int p = 0; p < 3; ++p) {
        // Match 0 gets devices 0, 31 and 62; match 67 gets 219, 0 and 31. The three in a match
        // always differ, while separate matches can share players and so update the same totals.
        const int device = (match * 7 + p * 31) % kDevices;
        players.push_back({{"account", std::to_string(*accountsOfDevice[device].begin())},
                           {"nickname", "bot"}, {"kills", 1}, {"deaths", 0}, {"infections", 0},
                           {"humanSeconds", 1.0}, {"zombieSeconds", 0.0}, {"roundsWon", 0}});
      }
      // Serialized once, because the signature covers these exact bytes and the same string is
      // then posted to both processes.
      const std::string body = json{{"matchId", "storm-" + std::to_string(match)},
                                    {"map", "Depot"}, {"mode", "infection"},
                                    {"endedAt", 1799020800}, {"players", players}}
                                   .dump();
      const httplib::Headers signature = {
          {services::protocol::kSignatureHeader, services::HmacSha256Hex(key, body)}};
      // The post to b repeats a match that a has already answered. It must still get a 200, with
      // "stored" false.
      for (httplib::Client* to : {&toA, &toB}) {
        auto r = to->Post(services::protocol::kMatchResultsPath, signature, body,
                          "application/json");
        count(r ? r->status : 0);
        if (!r || r->status != 200) continue;
        std::lock_guard lock(mutex);
        ++stored[json::parse(r->body)["stored"].get<bool>()];
      }
    }
  });
  constexpr int kMatches = kConnections * kMatchesPerConnection;
  EXPECT_EQ(status, (std::map<int, int>{{200, 2 * kMatches}}));
  // Of the two replies for each match, one says it was stored and the other that it was already
  // there.
  EXPECT_EQ(stored, (std::map<bool, int>{{false, kMatches}, {true, kMatches}}));
  std::vector<std::string> column;
  // Three players with one kill each in 100 matches make 300 kills. A lost result would lower the
  // sums and a doubled one would raise them. All matches end at the same moment, so the weekly sum
  // equals the all-time one.
  for (auto [sql, expected] : std::vector<std::pair<const char*, int>>{
           {"SELECT COUNT(*) FROM accounts", kDevices},
           {"SELECT COUNT(*) FROM matches", kMatches},
           {"SELECT SUM(kills) FROM player_totals", 3 * kMatches},
           {"SELECT SUM(kills) FROM weekly_totals", 3 * kMatches}}) {
    ASSERT_TRUE(cluster.Query(db, sql, column, error)) << error;
    EXPECT_EQ(column, std::vector<std::string>{std::to_string(expected)}) << sql;
  }
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
}

}  // namespace
}  // namespace hf::testing
