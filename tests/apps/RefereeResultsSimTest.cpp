// A map played by bots through a referee, with the phones logged in to a backend that
// shares its key with the server: at the map's end the referee's board reaches the
// backend, each bot's account credited once, and the same result again changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ExampleRuns.h"
#include "ShortRoundAssets.h"
#include "game/referee/RefereeResults.h"
#include "services/BackendHost.h"
#include "services/BackendProtocol.h"
#include "services/ResultPoster.h"
#include "sim/ScratchDir.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

// Rebuilds the board from the referee's scoreboard line in the event log, so the test can compare
// it with the backend's figures and post it again. A null account becomes an empty accountId,
// which the test below refuses before it looks up any stats.
MatchScoreboard BoardOf(const Json& line) {
  MatchScoreboard board;
  board.room = line["room"];
  board.map = line["map"];
  board.mode = line["mode"];
  for (const Json& p : line["players"]) {
    board.players.push_back(
        {.nickname = p["nick"],
         .accountId = p["account"].is_string() ? p["account"].get<std::string>() : "",
         .kills = p["kills"],
         .deaths = p["deaths"],
         .infections = p["infections"],
         .roundsWon = p["rounds_won"],
         .humanSeconds = p["human_s"],
         .zombieSeconds = p["zombie_s"]});
  }
  return board;
}

TEST(RefereeResultsSimTest, ABotMatchCreditsEachAccountOnceAndARepostChangesNothing) {
  ShortRoundAssets assets(R"("roundTime": 20, "timeToStartInfection": 5, "rounds": 1,)");
  ScratchDir scratch("results");
  // One key goes to three places: the file the simulator is given, the backend's roomKey and the
  // repost at the end. They have to agree for the results to be accepted.
  const std::string key(64, 'a');
  const fs::path keyFile = scratch.path() / "room.key";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // simulator is built.
  std::ofstream(keyFile) << key << "\n";
  std::string error;
  // Port 0 lets the system pick a free port, which is why the config below takes its address from
  // backend->url().
  auto backend = services::BackendHost::Start(scratch.path() / "backend.db", "127.0.0.1", 0, {},
                                              error, services::BackendServer::DefaultLimits(),
                                              engine::Durability::Scratch,
                                              services::BackendServerOptions{.roomKey = key});
  ASSERT_TRUE(backend) << error;

  SimConfig config = QuietConfig(4, 200, 3);
  config.assetsDir = assets.path();
  config.wholeMap = true;
  config.backendUrl = backend->url();
  config.backendKeyFile = keyFile;
  // The run is over once this is constructed, so every setting has to be in config before it.
  FinishedRun run(config);
  ASSERT_TRUE(run.sim.mapWatch() && run.sim.mapWatch()->mapOver()) << run.notes.str();
  ASSERT_NE(run.sim.results(), nullptr);
  EXPECT_EQ(run.notes.str().find("not stored"), std::string::npos) << run.notes.str();

  const std::vector<Json> boards = Lines(run.events, "scoreboard", "referee");
  ASSERT_EQ(boards.size(), 1u);
  const MatchScoreboard board = BoardOf(boards[0]);
  ASSERT_EQ(board.players.size(), 4u) << boards[0].dump();
  const std::vector<services::PostReport> reports = run.sim.results()->reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].outcome, services::PostOutcome::Stored) << reports[0].detail;
  EXPECT_EQ(backend->store().AccountCount(), 4);

  // The id is parsed with std::stoll, which throws on an empty string, so callers need a line
  // whose accountId was checked first. The lambda returns a value, so it can use EXPECT but not
  // ASSERT, and a failed lookup still returns stats.
  auto statsOf = [&](const ScoreboardLine& line) {
    services::PlayerStats stats;
    std::string error;
    EXPECT_TRUE(backend->store().GetPlayerStats(std::stoll(line.accountId), 20, stats, error))
        << error;
    return stats;
  };
  // Keyed by account id, this both catches two players sharing an account and keeps the totals to
  // compare after the repost.
  std::map<std::string, services::PlayerStats> before;
  for (const ScoreboardLine& line : board.players) {
    SCOPED_TRACE(line.nickname);
    ASSERT_FALSE(line.accountId.empty()) << "every phone was admitted for its login's account";
    ASSERT_FALSE(before.count(line.accountId)) << "two players on one account";
    const services::PlayerStats stats = statsOf(line);
    ASSERT_EQ(stats.matches, 1);
    ASSERT_EQ(stats.recent.size(), 1u);
    EXPECT_EQ(stats.recent[0].matchId, reports[0].matchId);
    EXPECT_EQ(stats.recent[0].map, board.map);
    EXPECT_EQ(stats.totals.kills, line.kills);
    EXPECT_EQ(stats.totals.deaths, line.deaths);
    EXPECT_EQ(stats.totals.infections, line.infections);
    EXPECT_EQ(stats.totals.roundsWon, line.roundsWon);
    // Counts must match exactly, but seconds may differ a little: 41.32 against 41.30 passes,
    // 41.40 against 41.30 does not.
    EXPECT_NEAR(stats.totals.humanSeconds, line.humanSeconds, 0.06);
    before[line.accountId] = stats;
  }

  // The same match posted again, as a retry would, is the backend's already.
  const std::vector<services::PostedMatchResult> again =
      ResultsOfBoard(board, reports[0].matchId, 1'800'000'000, services::protocol::kMaxBodyBytes);
  // The board must fit in one result, or again[0] would repost only part of the match. It carries
  // the match id of the first report.
  ASSERT_EQ(again.size(), 1u);
  const services::PostReport repost =
      services::PostMatchResult({.baseUrl = backend->url(), .key = key}, again[0]);
  EXPECT_EQ(repost.outcome, services::PostOutcome::Duplicate) << repost.detail;
  for (const ScoreboardLine& line : board.players) {
    const services::PlayerStats stats = statsOf(line);
    // A second credit would raise this from 1 to 2 even for a player with no kills, whose kill
    // total would stay 0 either way.
    EXPECT_EQ(stats.matches, 1) << line.nickname;
    EXPECT_EQ(stats.totals.kills, before[line.accountId].totals.kills) << line.nickname;
  }
}

}  // namespace
}  // namespace hf::sim
