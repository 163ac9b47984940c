// Two hordefall-backend processes serving one PostgreSQL database answer as one backend:
// accounts, sessions and title data made through either are seen through both, and
// phones racing through both for one new device make one account.
#include <httplib.h>

#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/BackendProtocol.h"
#include "support/ChildProcess.h"
#include "support/PostgresCluster.h"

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
  int Stop() {
    Signal(SIGTERM);
    WaitExit(Clock::now() + std::chrono::seconds(10));
    return exitCode();
  }

 private:
  std::string url_;
};

int RunToExit(const std::vector<std::string>& args) {
  ChildProcess p(HF_BACKEND_BINARY, args, /*quiet=*/true);
  p.WaitExit(ChildProcess::Clock::now() + std::chrono::seconds(10));
  return p.exitCode();
}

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

json TitleData(const std::string& url, const std::string& token) {
  httplib::Client http(url);
  auto r = http.Get(services::protocol::kTitleDataPath, {{"Authorization", "Bearer " + token}});
  if (!r || r->status != 200) return json();
  return json::parse(r->body);
}

TEST(BackendProcesses, TwoProcessesOnOnePostgresDatabaseAnswerAsOne) {
  testing_support::PostgresCluster cluster;
  if (!cluster.running()) GTEST_SKIP() << "PostgreSQL case skipped: " << cluster.error();
  std::string error;
  const std::string db = cluster.CreateDatabase(error);
  ASSERT_FALSE(db.empty()) << error;

  ASSERT_EQ(RunToExit({"set-title-data", "Version", "2.0", "--db", db}), 0);
  BackendProcess a({"--db", db, "--host", "127.0.0.1", "--port", "0"});
  BackendProcess b({"--db", db, "--host", "127.0.0.1", "--port", "0"});
  ASSERT_FALSE(a.url().empty());
  ASSERT_FALSE(b.url().empty());

  json first = Login(a.url(), "phone-1");
  ASSERT_TRUE(first.contains("accountId")) << first;
  EXPECT_TRUE(first["newlyCreated"].get<bool>());
  EXPECT_EQ(TitleData(b.url(), first["sessionToken"])["data"]["Version"], "2.0")
      << "a session opened through one process is honoured by the other";
  json second = Login(b.url(), "phone-1");
  EXPECT_FALSE(second["newlyCreated"].get<bool>());
  EXPECT_EQ(second["accountId"], first["accountId"]);

  // Phones racing through both processes for the same new devices.
  constexpr int kDevices = 10;
  constexpr int kLoginsPerDevice = 4;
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
  EXPECT_EQ(count, std::vector<std::string>{std::to_string(1 + kDevices)});

  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
}

}  // namespace
}  // namespace hf::testing
