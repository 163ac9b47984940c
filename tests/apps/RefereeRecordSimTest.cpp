// What a referee writes down: each violation as a line of the event log, counted
// against the limits it was given; each match's own event log, which the match report
// reads; and the room it keeps running while its players are away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ExampleRuns.h"
#include "InfectedRoom.h"
#include "ShortRoundAssets.h"
#include "engine/core/App.h"
#include "game/GameTypes.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/referee/Referee.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/sim/SimHarness.h"
#include "net/view/NetworkView.h"
#include "report/MatchLog.h"
#include "sim/MatchLogs.h"
#include "sim/ScratchDir.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

// A room of four bots until the first infection; then a human's phone can send hits no
// honest one would.
struct InfectedRoomWithCheats : InfectedRoom {
  using InfectedRoom::InfectedRoom;
  // A tenfold hit from the human on the zombie, sent to the zombie's owner as shots are.
  void CheatingHit() {
    engine::AppScope scope(h.app(human));
    PlayerManager* copy = NetworkObjectManager::Instance()->GetPlayer(Nick(zombie));
    ASSERT_NE(copy, nullptr);
    net::NetworkView* view = copy->photonView();
    view->RPC("TakeDamage", *view->Owner(),
              {engine::Value(1100.0f), engine::Value(engine::Vector3(0)), engine::Value(engine::Vector3(0, 0, 1)),
               engine::Value(1.0f), engine::Value(Nick(human))});
  }
  void RunFor(double seconds) {
    const double until = h.now() + seconds;
    while (h.now() < until) sim.Step();
  }
};

struct LimitsCase {
  const char* what;
  RefereeLimits limits;
  int sends;      // one a second
  int removedAt;  // the violation that removes the cheater; 0: none does
};

TEST(RefereeRecordSimTest, EachViolationIsALineAndTheLimitsSetDecideTheRemoval) {
  const LimitsCase cases[] = {
      {"two within ten seconds", {2, 10}, 4, 2},
      {"three within a second and a half, a second apart", {3, 1.5}, 5, 0},
  };
  for (const LimitsCase& c : cases) {
    SCOPED_TRACE(c.what);
    SimConfig config = QuietConfig(4, 200, 6);
    config.refereeLimits = c.limits;
    InfectedRoomWithCheats r(config);
    ASSERT_GE(r.zombie, 0);
    ASSERT_GE(r.human, 0);
    auto removed = [&] {
      for (const Json& e : Lines(r.log.str(), "log", r.h.app(r.human).label())) {
        if (e["text"].get<std::string>().find("Removed by the referee: ") != std::string::npos) return true;
      }
      return false;
    };
    int sent = 0;
    for (; sent < c.sends && !removed(); ++sent) {
      r.CheatingHit();
      r.RunFor(1.0);
    }
    const std::vector<Json> lines = Lines(r.log.str(), "referee", "referee");
    const int expected = c.removedAt ? c.removedAt : c.sends;
    EXPECT_EQ(static_cast<int>(lines.size()), expected);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(removed(), c.removedAt != 0);
    for (const Json& e : lines) {
      EXPECT_EQ(e["player"], r.Nick(r.human));
      EXPECT_EQ(e["kind"], "damage");
      EXPECT_EQ(e["figures"]["damage"], 1100.0);
      EXPECT_LT(e["figures"]["most"].get<double>(), 1100.0);
      EXPECT_NE(e["text"].get<std::string>().find("TakeDamage: damage 1100.0 over the most"), std::string::npos)
          << e.dump();
    }
  }
}

TEST(RefereeRecordSimTest, AMatchLogNamesItsFileSafelyAndHoldsTheRefereesRecord) {
  ScratchDir dir("hf-match-logs");
  SimConfig config = QuietConfig(4, 40, 3);
  config.matchLogsDir = dir.path();
  std::string events;
  {
    FinishedRun run(config);
    events = run.events;
  }  // the referee ends with its simulator, and its log is complete
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir.path())) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0].filename().string();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{8}-\d{6}-0001-[A-Za-z0-9_-]+\.jsonl)"))) << name;

  // The same lines the simulator's own log has of its referee, but for the time, which
  // counts from the match's start; the file goes on to the referee's end (the simulator's
  // log was read before) with the board of the unfinished map.
  std::ifstream in(files[0]);
  std::vector<Json> written;
  for (std::string line; std::getline(in, line);) written.push_back(Json::parse(line));
  const std::vector<Json> simLines = [&] {
    std::vector<Json> out;
    std::istringstream all(events);
    for (std::string line; std::getline(all, line);) {
      Json e = Json::parse(line);
      if (e["app"] == "referee") out.push_back(e);
    }
    return out;
  }();
  ASSERT_GT(simLines.size(), 10u);
  ASSERT_GT(written.size(), simLines.size());
  for (std::size_t i = 0; i < simLines.size(); ++i) {
    Json a = written[i], b = simLines[i];
    a.erase("t");
    b.erase("t");
    ASSERT_EQ(a, b) << "line " << i + 1;
  }
  EXPECT_EQ(written.back()["type"], "scoreboard");
  EXPECT_EQ(written.back()["complete"], false);
  EXPECT_EQ(written.back()["players"].size(), 4u);

  std::ifstream again(files[0]);
  const report::MatchLog log = report::ReadMatchLog(again);
  EXPECT_TRUE(log.bad.empty()) << log.bad.front().why;
  EXPECT_FALSE(log.rounds.empty());
}

TEST(MatchLogsTest, ARoomsNameKeepsOnlyWhatIsSafeInAFileName) {
  const struct {
    std::string room, part;
  } cases[] = {
      {"Arena", "Arena"},
      {"", "room"},
      {"../../etc/passwd", "______etc_passwd"},
      {"a/b\\c d:e", "a_b_c_d_e"},
      {"Комната", std::string(14, '_')},  // every byte of the name that is not plain
      {std::string(60, 'x'), std::string(40, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchLogs::FilePart(c.room), c.part) << c.room;
}

// The referee's board at the change of map against what the phones' own board counts
// (whose kills are a zombie's infections too); each player's time on a side adds up to
// the map's length at most. Returns the kills the board holds.
int ExpectTheBoardsAgree(FinishedRun& run, std::size_t players, int rounds) {
  EXPECT_TRUE(run.sim.mapWatch() && run.sim.mapWatch()->mapOver());
  if (!run.sim.mapWatch()) return 0;
  const Scoreboard& game = run.sim.mapWatch()->scoreboard();
  const std::vector<Json> boards = Lines(run.events, "scoreboard", "referee");
  EXPECT_GE(boards.size(), 1u);
  if (boards.empty()) return 0;
  const Json& board = boards[0];
  EXPECT_EQ(board["map"], game.map);
  EXPECT_EQ(board["complete"], true);
  EXPECT_EQ(board["players"].size(), players) << board.dump();
  std::map<std::string, ScoreRow> rows;
  for (const auto* side : {&game.humans, &game.zombies}) {
    for (const ScoreRow& r : *side) rows[r.nickname] = r;
  }
  int roundsWon = 0, kills = 0;
  for (const Json& p : board["players"]) {
    SCOPED_TRACE(p.dump());
    const std::string nick = p["nick"];
    EXPECT_TRUE(rows.count(nick));
    kills += p["kills"].get<int>();
    EXPECT_EQ(p["deaths"].get<int>(), rows[nick].deaths);
    EXPECT_EQ(p["kills"].get<int>() + p["infections"].get<int>(), rows[nick].kills);
    EXPECT_TRUE(p["account"].is_null());
    EXPECT_LE(p["human_s"].get<double>() + p["zombie_s"].get<double>(), run.sim.harness().now());
    EXPECT_GT(p["human_s"].get<double>(), 0);
    EXPECT_LE(p["rounds_won"].get<int>(), rounds);
    roundsWon += p["rounds_won"].get<int>();
  }
  EXPECT_GT(roundsWon, 0);
  return kills;
}

// Six bots play a map of two short rounds to its end.
TEST(RefereeRecordSimTest, TheRefereesScoreboardAtTheMapsEndAgreesWithTheGamesBoard) {
  ShortRoundAssets assets(R"("roundTime": 30, "timeToStartInfection": 5, "rounds": 2,)");
  SimConfig config = QuietConfig(6, 200, 5);
  config.assetsDir = assets.path();
  config.wholeMap = true;
  FinishedRun run(config);
  ExpectTheBoardsAgree(run, 6, 2);
}

// On the game's own first map humans shoot zombies dead as well: a death the referee's
// copy of the victim shows is a kill for its last hitter.
TEST(RefereeRecordSimTest, OnTheGamesOwnMapTheHumansKillsAreOnTheRefereesBoard) {
  SimConfig config = QuietConfig(10, 600, 1);
  config.assetsDir = HF_ASSETS_DIR;
  config.wholeMap = true;
  FinishedRun run(config);
  EXPECT_GT(ExpectTheBoardsAgree(run, 10, 3), 0);
}

TEST(RefereeRecordSimTest, TheBoardOfTheMapAClosingRoomWasOnReachesTheSettingsCallback) {
  net::SimOptions o;
  o.clients = 1;
  o.registry = GameRegistry();
  o.setupApp = [](engine::App& app, int) { app.log().SetEcho(false); };
  net::SimHarness h(o);
  std::vector<MatchScoreboard> boards;
  RefereeSettings referee;
  referee.echoLog = false;
  referee.scoreboard = [&](const MatchScoreboard& board) { boards.push_back(board); };
  InstallReferees(*h.server(), referee);
  ASSERT_TRUE(h.ConnectAll("test"));
  net::RoomOptions room;
  room.customRoomProperties["Map"] = engine::Value("Warehouse");
  h.client(0).CreateRoom("Closing", room);
  ASSERT_TRUE(h.RunUntil([&] { return h.client(0).InRoom() && h.server()->hostedCount() == 1; }, 5));
  h.RunFor(3);
  EXPECT_TRUE(boards.empty());
  h.client(0).LeaveRoom();
  ASSERT_TRUE(h.RunUntil([&] { return !boards.empty(); },
                         static_cast<double>(net::ServerLimits{}.emptyHostedRoomKeepUs) / 1e6 + 2));
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].room, "Closing");
  EXPECT_EQ(boards[0].map, "Warehouse");
  EXPECT_FALSE(boards[0].complete);
}

double RoomNumber(net::SimHarness& h, int phone, const char* key) {
  const net::Room* room = h.client(phone).CurrentRoom();
  const engine::Value* v = room ? room->Get(key) : nullptr;
  if (!v) return -1;
  if (const float* f = v->get<float>()) return *f;
  if (const int* i = v->get<int>()) return *i;
  return -1;
}

TEST(RefereeRecordSimTest, ARoomWhosePhonesAllLeaveKeepsItsClockAndRoundForThem) {
  std::ostringstream notes, log;
  Simulator sim(QuietConfig(4, 200, 3), notes, &log);
  net::SimHarness& h = sim.harness();
  auto runFor = [&](double seconds) {
    const double until = h.now() + seconds;
    while (h.now() < until) sim.Step();
  };
  runFor(15);
  ASSERT_TRUE(h.client(0).InRoom());
  const std::string room = h.client(0).CurrentRoom()->name;
  const double start = RoomNumber(h, 0, "StartTime"), round = RoomNumber(h, 0, "RoundKey");
  ASSERT_GT(start, 0);
  ASSERT_EQ(round, 1);

  for (int i = 0; i < h.size(); ++i) h.client(i).LeaveRoom();
  runFor(5);
  EXPECT_EQ(h.server()->roomCount(), 1u);
  EXPECT_EQ(h.server()->hostedCount(), 1u);
  for (int i = 0; i < h.size(); ++i) {
    ASSERT_FALSE(h.client(i).InRoom());
    ASSERT_TRUE(h.client(i).JoinRoom(room)) << i;
  }
  runFor(4);
  for (int i = 0; i < h.size(); ++i) ASSERT_TRUE(h.client(i).InRoom()) << i;
  for (int i = 0; i < h.size(); ++i) {
    EXPECT_EQ(RoomNumber(h, i, "StartTime"), start) << i;
    EXPECT_EQ(RoomNumber(h, i, "RoundKey"), round) << i;
  }

  // Left for good, the room goes once the server has kept it long enough.
  for (int i = 0; i < h.size(); ++i) h.client(i).LeaveRoom();
  runFor(static_cast<double>(net::ServerLimits{}.emptyHostedRoomKeepUs) / 1e6 + 2);
  EXPECT_EQ(h.server()->roomCount(), 0u);
  EXPECT_EQ(h.server()->hostedCount(), 0u);
}

}  // namespace
}  // namespace hf::sim
