// A referee's board as the backend's results: only players with accounts, ids the
// backend takes, and bodies it takes even from a full room of long names.
#include "game/referee/RefereeResults.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "services/BackendProtocol.h"

namespace hf {
namespace {

constexpr std::size_t kLimit = services::protocol::kMaxBodyBytes;

ScoreboardLine Line(const std::string& nick, const std::string& account) {
  return {.nickname = nick,
          .accountId = account,
          .kills = 3,
          .deaths = 2,
          .infections = 1,
          .roundsWon = 1,
          .humanSeconds = 12.345678,
          .zombieSeconds = 0.04};
}

MatchScoreboard Board(const std::string& map, const std::string& mode) {
  MatchScoreboard board;
  board.room = "Arena";
  board.map = map;
  board.mode = mode;
  return board;
}

TEST(RefereeResultsTest, OnlyPlayersWithAnAccountAreReportedAndABoardWithNoneIsNot) {
  MatchScoreboard board = Board("Warehouse", "Infection");
  board.players = {Line("Guest", ""), Line("Ann", "17"), Line("Bob", "4")};
  const auto results = ResultsOfBoard(board, "node/Arena/100/1", 160, kLimit);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].matchId, "node/Arena/100/1");
  EXPECT_EQ(results[0].map, "Warehouse");
  EXPECT_EQ(results[0].mode, "Infection");
  EXPECT_EQ(results[0].endedAt, 160);
  ASSERT_EQ(results[0].players.size(), 2u);
  EXPECT_EQ(results[0].players[0].account, "17");
  EXPECT_EQ(results[0].players[0].nickname, "Ann");
  EXPECT_EQ(results[0].players[0].humanSeconds, 12.3);
  EXPECT_EQ(results[0].players[0].zombieSeconds, 0);
  EXPECT_EQ(results[0].players[1].account, "4");

  board.players = {Line("Guest", ""), Line("Other", "")};
  EXPECT_TRUE(ResultsOfBoard(board, "id", 160, kLimit).empty());
}

// The room's most players, each with the longest nickname and account id and large
// counts, is more than one body may hold: shared out, every account is in exactly one
// result, each within the limit and under an id of its own.
TEST(RefereeResultsTest, AFullRoomOfLongNamesIsSharedAmongBodiesTheBackendTakes) {
  MatchScoreboard board = Board(std::string(64, 'm'), std::string(32, 'g'));
  for (int i = 0; i < 30; ++i) {
    ScoreboardLine line =
        Line(std::string(64, 'a' + i % 26), std::to_string(100000000000000000LL + i));
    line.kills = line.deaths = line.infections = line.roundsWon = 999999;
    line.humanSeconds = line.zombieSeconds = 99999.999;
    board.players.push_back(line);
  }
  const std::string id = MatchIdOf(std::string(60, 'n'), std::string(200, 'r'), 1'800'000'000, 7);
  const auto results = ResultsOfBoard(board, id, 1'800'000'100, kLimit);
  ASSERT_GT(results.size(), 1u);
  std::set<std::string> accounts, ids;
  for (const auto& r : results) {
    EXPECT_LE(services::MatchResultJson(r).size(), kLimit) << r.matchId;
    EXPECT_LE(r.matchId.size(), services::protocol::kMaxMatchIdLength);
    EXPECT_EQ(r.matchId.rfind(id + "-", 0), 0u) << r.matchId;
    ids.insert(r.matchId);
    for (const auto& p : r.players) EXPECT_TRUE(accounts.insert(p.account).second) << p.account;
  }
  EXPECT_EQ(ids.size(), results.size());
  EXPECT_EQ(accounts.size(), 30u);
}

TEST(RefereeResultsTest, AMatchIdNamesTheNodeRoomStartAndSequenceWithinTheBackendsLength) {
  EXPECT_EQ(MatchIdOf("host:5055", "Arena", 1'800'000'000, 3), "host:5055/Arena/1800000000/3");
  const std::string longRoom(300, 'r');
  const std::string a = MatchIdOf("host:5055", longRoom, 1'800'000'000, 3);
  EXPECT_LT(a.size(), services::protocol::kMaxMatchIdLength);
  for (const std::string& other : {MatchIdOf("host:5055", longRoom, 1'800'000'000, 4),
                                   MatchIdOf("host:5056", longRoom, 1'800'000'000, 3),
                                   MatchIdOf("host:5055", longRoom + "s", 1'800'000'000, 3)}) {
    EXPECT_NE(a, other);
  }
  EXPECT_EQ(a, MatchIdOf("host:5055", longRoom, 1'800'000'000, 3));
}

}  // namespace
}  // namespace hf
