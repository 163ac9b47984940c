// The game's backend client against the real service: replies reach their callbacks
// only through Pump(), on the thread that pumps, and failures carry a readable report.
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "BackendFixture.h"
#include "services/BackendClient.h"

namespace hf::testing {
namespace {

using services::BackendClient;
using services::BackendClientSettings;
using services::BackendError;

// Pumps until nothing is pending or a few seconds have passed.
void PumpAll(BackendClient& client) {
  // The limit turns a reply that never comes into a failed expectation in the caller instead of a
  // hung test run. A steady clock keeps changes of the system time out of it.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The count is read again after each pump, so a request made inside a callback is waited for as
  // well. The login test relies on this: its title data request only starts once the login reply
  // is delivered.
  while (client.pending() > 0 && std::chrono::steady_clock::now() < until) {
    client.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST_F(BackendFixture, TheClientLogsInAndReadsTitleDataOnThePumpingThread) {
  std::string error;
  ASSERT_TRUE(backend().store().SetTitleData("Version", "1.6", error));
  BackendClient client(BackendClientSettings{backend().url(), "hordefall"});
  const auto main = std::this_thread::get_id();
  bool loggedIn = false;
  services::TitleData data;
  client.LoginWithAndroidDeviceID(
      "Pixel", "phone-1", true,
      [&](const services::LoginResult& r) {
        EXPECT_EQ(std::this_thread::get_id(), main);
        EXPECT_TRUE(r.newlyCreated);
        loggedIn = true;
        // Asked for from inside the login callback, because title data needs the session that the
        // login opens. The lambdas write to locals by reference, which works because PumpAll runs
        // before those locals go out of scope.
        client.GetTitleData(
            [&](const services::TitleData& d) { data = d; },
            [](const BackendError& e) { ADD_FAILURE() << e.GenerateErrorReport(); });
      },
      [](const BackendError& e) { ADD_FAILURE() << e.GenerateErrorReport(); });
  EXPECT_FALSE(loggedIn) << "nothing is delivered before a pump";
  PumpAll(client);
  EXPECT_TRUE(loggedIn);
  ASSERT_TRUE(data.has_value());
  EXPECT_EQ(data->at("Version"), "1.6");
}

TEST_F(BackendFixture, ClientFailuresCarryAReadableReport) {
  struct Case {
    const char* what;
    std::string url;
    std::string deviceId;
    int status;
    const char* report;
  };
  // A port that was free a moment ago: nothing listens there.
  std::uint16_t closed = 0;
  {
    std::string error;
    // Port 0 lets the system pick a free port. The host goes away at the end of this block, which
    // closes the port before the cases below use its number.
    auto other =
        services::BackendHost::Start(db().parent_path() / "other.db", "127.0.0.1", 0, {}, error);
    ASSERT_TRUE(other) << error;
    closed = other->port();
  }
  // A status of 0 stands for a failure with no HTTP reply at all, while a refusal by the backend
  // keeps its own status, 400 here.
  const Case cases[] = {
      {"refused by the backend", backend().url(), "", 400,
       "HTTP 400 InvalidRequest: \"deviceId\" must not be empty"},
      {"no backend", "http://127.0.0.1:" + std::to_string(closed), "phone", 0, "ConnectionError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackendClient client(BackendClientSettings{c.url, "hordefall", 2.0});
    std::optional<BackendError> failure;
    client.LoginWithAndroidDeviceID(
        "Pixel", c.deviceId, true, [](const services::LoginResult&) { ADD_FAILURE(); },
        [&](const BackendError& e) { failure = e; });
    PumpAll(client);
    // Stops here if no failure arrived in time, since the lines below dereference the optional.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->httpStatus, c.status);
    // With a start position of 0, rfind can only match at the very beginning, so this is a prefix
    // test. Whatever the report adds after the expected text may vary.
    EXPECT_EQ(failure->GenerateErrorReport().rfind(c.report, 0), 0u)
        << failure->GenerateErrorReport();
    EXPECT_FALSE(client.loggedIn());
  }
}

TEST_F(BackendFixture, WaitingForRepliesDeliversEachInTheNextPump) {
  BackendClientSettings settings{backend().url(), "hordefall"};
  settings.waitForReplies = true;
  BackendClient client(settings);
  bool done = false;
  client.LoginWithAndroidDeviceID(
      "Pixel", "phone-2", true, [&](const services::LoginResult&) { done = true; },
      [](const BackendError& e) { ADD_FAILURE() << e.GenerateErrorReport(); });
  // A single pump without a loop or sleep is the point: with waitForReplies set, the reply must be
  // delivered by this very call.
  client.Pump();
  EXPECT_TRUE(done);
  EXPECT_EQ(client.pending(), 0);
}

TEST_F(BackendFixture, TheClientReadsTheStatsAndBoardsOfItsPlayer) {
  BackendClient client(BackendClientSettings{backend().url(), "hordefall"});
  std::optional<BackendError> early;
  client.GetMyStats([](const services::PlayerStats&) { ADD_FAILURE() << "not logged in"; },
                    [&](const BackendError& e) { early = e; });
  PumpAll(client);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->error, "NotAuthenticated");

  std::int64_t me = 0;
  client.LoginWithAndroidDeviceID(
      "Pixel", "phone-1", true, [&](const services::LoginResult& r) { me = r.accountId; },
      [](const BackendError& e) { ADD_FAILURE() << e.GenerateErrorReport(); });
  PumpAll(client);
  ASSERT_NE(me, 0);
  const std::int64_t rival = MustLoginAccount("phone-2");
  services::MatchResult match;
  match.matchId = "m-1";
  match.map = "Depot";
  match.mode = "infection";
  match.endedAt = 1799020800;
  match.players = {{me, "Me", 3, 1, 2, 40, 20, 1}, {rival, "Rival", 5, 0, 0, 60, 0, 2}};
  std::string error;
  ASSERT_EQ(backend().store().RecordMatch(match, error), services::RecordOutcome::Stored) << error;

  std::optional<services::PlayerStats> stats;
  std::optional<services::LeaderboardPage> board;
  auto fail = [](const BackendError& e) { ADD_FAILURE() << e.GenerateErrorReport(); };
  client.GetMyStats([&](const services::PlayerStats& s) { stats = s; }, fail);
  client.GetLeaderboard("kills", 1, 10, false,
                        [&](const services::LeaderboardPage& p) { board = p; }, fail);
  PumpAll(client);
  ASSERT_TRUE(stats && board);
  EXPECT_EQ(stats->matches, 1);
  EXPECT_EQ(stats->totals.accountId, me);
  EXPECT_EQ(stats->totals.nickname, "Me");
  EXPECT_EQ(stats->totals.infections, 2);
  ASSERT_EQ(stats->recent.size(), 1u);
  EXPECT_EQ(stats->recent[0].map, "Depot");
  ASSERT_EQ(board->entries.size(), 2u);
  EXPECT_EQ(board->entries[0].accountId, rival);
  EXPECT_EQ(board->entries[0].nickname, "Rival");
  ASSERT_TRUE(board->caller);
  EXPECT_EQ(board->caller->rank, 2);
  EXPECT_EQ(board->caller->value, 3);
}

}  // namespace
}  // namespace hf::testing
