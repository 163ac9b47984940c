// A whole-map run on short rounds: it stops once the room has played every round of its
// first map and moved on to the next, and its final scoreboard is the game's own board
// at that moment; every App in a match writes its player's pose four times a second.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ExampleRuns.h"
#include "ShortRoundAssets.h"
#include "engine/core/App.h"
#include "engine/core/Scene.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

// Rounds start at about 4 s and 24 s. In the first, Player3 turns itself ("game", which
// counts nothing) and infects Player2; in the second, Player2 does the same to Player1:
// Player3 and Player2 score a kill each, Player2 and Player1 a death each, and Player2
// and Player1 end the map as zombies.
constexpr const char* kScript = R"({"steps": [
  {"at": 4, "client": "Player1", "action": "create", "name": "Arena", "mode": "Infection", "map": "Warehouse", "size": 3},
  {"at": 4, "client": "Player2", "action": "join", "name": "Arena"},
  {"at": 4, "client": "Player3", "action": "join", "name": "Arena"},
  {"at": 7, "client": "Player3", "action": "infect", "victim": "Player3", "by": "game"},
  {"at": 8, "client": "Player3", "action": "infect", "victim": "Player2"},
  {"at": 27, "client": "Player2", "action": "infect", "victim": "Player2", "by": "game"},
  {"at": 28, "client": "Player2", "action": "infect", "victim": "Player1"}
]})";

struct WholeMapRun {
  ShortRoundAssets assets;
  fs::path script;
  std::ostringstream log, notes;
  std::unique_ptr<Simulator> sim;
  RunResult result;

  explicit WholeMapRun(double duration) {
    script = assets.path() / "script.json";
    std::ofstream(script) << kScript;
    SimConfig c;
    c.clients = 3;
    c.quiet = true;
    c.wholeMap = true;
    c.durationSeconds = duration;
    c.scriptFile = script;
    c.referee = false;  // the script's phone plays the master's part
    c.assetsDir = assets.path();
    sim = std::make_unique<Simulator>(c, notes, &log);
    result = sim->Run();
  }
};

TEST(WholeMapTest, StopsAfterTheChangeOfMapWithTheBoardAsTheMapEnded) {
  WholeMapRun run(120);
  EXPECT_EQ(run.notes.str(), "");
  ASSERT_TRUE(run.result.mapOver);
  // Two rounds of 15 s with 5-second breaks after each, then the change of map.
  EXPECT_GT(run.result.simulatedSeconds, 40);
  EXPECT_LT(run.result.simulatedSeconds, 50);
  net::SimHarness& h = run.sim->harness();
  for (int i = 0; i < h.size(); ++i) EXPECT_EQ(h.app(i).scene().name(), "Outpost");

  const Scoreboard& board = run.sim->mapWatch()->scoreboard();
  ASSERT_TRUE(board.read);
  EXPECT_EQ(board.map, "Warehouse");
  EXPECT_EQ(board.round, 2);
  EXPECT_EQ(board.rounds, 2);
  // Equal kills: the fewer deaths first.
  EXPECT_EQ(FormatScoreboard(board, "Final scoreboard"),
            "Final scoreboard: Warehouse, round 2 of 2\n"
            "Humans               Kills Deaths\n"
            "  Player3                1      0\n"
            "Zombies              Kills Deaths\n"
            "  Player2                1      1\n"
            "  Player1                0      1\n");
}

TEST(WholeMapTest, TheDurationCutsTheMapShortWithTheBoardOfThatMoment) {
  WholeMapRun run(12);
  EXPECT_FALSE(run.result.mapOver);
  EXPECT_NEAR(run.result.simulatedSeconds, 12, 0.021);
  const Scoreboard& board = run.sim->mapWatch()->scoreboard();
  ASSERT_TRUE(board.read);
  EXPECT_EQ(board.round, 1);
  ASSERT_EQ(board.humans.size(), 1u);
  ASSERT_EQ(board.zombies.size(), 2u);
  EXPECT_EQ(board.humans[0].nickname, "Player1");
  EXPECT_EQ(board.zombies[0].nickname, "Player3");
  EXPECT_EQ(board.zombies[0].kills, 1);
  EXPECT_EQ(board.zombies[1].nickname, "Player2");
  EXPECT_EQ(board.zombies[1].deaths, 1);
}

TEST(WholeMapTest, PoseLinesFollowEachPlayerEveryQuarterSecondOnItsSide) {
  WholeMapRun run(40);
  for (const char* app : {"Player1", "Player2", "Player3"}) {
    SCOPED_TRACE(app);
    std::vector<Json> poses = Lines(run.log.str(), "pose", app);
    ASSERT_GT(poses.size(), 100u);
    // At 50 frames a second a line is due in the first frame at or after each quarter.
    for (std::size_t i = 1; i < poses.size(); ++i) {
      const double gap = poses[i]["t"].get<double>() - poses[i - 1]["t"].get<double>();
      ASSERT_TRUE(gap > 0.2 && gap < 0.3) << poses[i].dump();
    }
    for (const Json& p : poses) {
      ASSERT_TRUE(p["pos"].is_array() && p["pos"].size() == 3) << p.dump();
      ASSERT_TRUE(p["yaw"].get<double>() >= 0 && p["yaw"].get<double>() < 360) << p.dump();
    }
  }
  // Player2 is a zombie between its infection at 8 s and the next round at about 24 s,
  // and again from 27 s on, Player1 from 28 s on, Player3 only in the first round.
  auto sideAt = [&](const std::string& app, double t) {
    std::string side;
    for (const Json& p : Lines(run.log.str(), "pose", app))
      if (p["t"].get<double>() <= t) side = p["side"];
    return side;
  };
  const struct {
    const char* app;
    double t;
    const char* side;
  } expected[] = {{"Player2", 7.5, "human"}, {"Player2", 9, "zombie"}, {"Player2", 20, "zombie"},
                  {"Player2", 26, "human"},  {"Player1", 27, "human"}, {"Player1", 29, "zombie"},
                  {"Player3", 7.5, "zombie"}, {"Player3", 39, "human"}};
  for (const auto& e : expected) EXPECT_EQ(sideAt(e.app, e.t), e.side) << e.app << " at " << e.t;
}

}  // namespace
}  // namespace hf::sim
