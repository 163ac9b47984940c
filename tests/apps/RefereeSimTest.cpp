// The referee of a simulated room: the embedded server's own game App is the room's
// master, so the round clock and the first infection come from it and stay with it when
// phones leave; with --referee off the phones hand the role on as before.
#include <gtest/gtest.h>

#include <string>

#include "ExampleRuns.h"
#include "engine/core/App.h"
#include "game/GameTypes.h"
#include "game/referee/Referee.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

double StartTime(net::SimHarness& h, int phone) {
  const engine::Value* v = h.client(phone).CurrentRoom()->Get("StartTime");
  const float* f = v ? v->get<float>() : nullptr;
  return f ? *f : -1;
}

bool AnyPhoneIsMaster(net::SimHarness& h) {
  for (int i = 0; i < h.size(); ++i) {
    if (h.client(i).IsMasterClient()) return true;
  }
  return false;
}

TEST(RefereeSimTest, TheRefereeRunsTheRoundAndKeepsItWhenTheCreatorLeaves) {
  std::ostringstream notes, log;
  Simulator sim(QuietConfig(4, 60, 3), notes, &log);
  net::SimHarness& h = sim.harness();
  while (h.now() < 12) sim.Step();
  ASSERT_TRUE(h.client(1).InRoom());
  EXPECT_EQ(h.server()->hostedCount(), 1u);
  EXPECT_FALSE(AnyPhoneIsMaster(h));
  const double start = StartTime(h, 1);
  EXPECT_GT(start, 0);

  // The phone that made the room goes; nobody takes over, the clock runs on.
  h.client(0).LeaveRoom();
  while (h.now() < 30) sim.Step();
  EXPECT_FALSE(AnyPhoneIsMaster(h));
  EXPECT_EQ(StartTime(h, 1), start);
  const std::string events = log.str();
  // The phones write only what a room's creator writes; the clock and the round are the
  // referee's, and its lines are in the log under its own name.
  bool refereeWroteTheClock = false;
  for (const Json& e : Lines(events, "prop")) {
    if (e["scope"] != "room") continue;
    if (e["app"] == "referee") {
      refereeWroteTheClock |= e["key"] == "StartTime";
      continue;
    }
    EXPECT_TRUE(e["key"] == "Map" || e["key"] == "GameMode") << e.dump();
  }
  EXPECT_TRUE(refereeWroteTheClock);
  EXPECT_EQ(Lines(events, "rpc_send", "referee").empty(), false);
  // The first infection reached the phones from the referee, a sender no phone lists.
  int picks = 0;
  for (const Json& e : Lines(events, "rpc_recv")) {
    if (e["app"] == "referee") continue;
    if (e["method"] == "Infection" && e["args"][0] == "Infection") {
      ++picks;
      EXPECT_TRUE(e["sender"].is_null()) << e.dump();
    }
  }
  EXPECT_EQ(picks, 3);  // once on each phone still in the room
}

TEST(RefereeSimTest, WithoutARefereeThePhonesHandTheMasterRoleOn) {
  SimConfig config = QuietConfig(3, 60, 3);
  config.referee = false;
  std::ostringstream notes, log;
  Simulator sim(config, notes, &log);
  net::SimHarness& h = sim.harness();
  while (h.now() < 12) sim.Step();
  EXPECT_EQ(h.server()->hostedCount(), 0u);
  EXPECT_TRUE(h.client(0).IsMasterClient());
  h.client(0).LeaveRoom();
  while (h.now() < 14) sim.Step();
  EXPECT_TRUE(h.client(1).IsMasterClient() || h.client(2).IsMasterClient());
  bool phoneWroteTheClock = false;
  for (const Json& e : Lines(log.str(), "prop")) phoneWroteTheClock |= e["key"] == "StartTime";
  EXPECT_TRUE(phoneWroteTheClock);
}

TEST(RefereeSimTest, ARefereeThatCannotLoadItsMapLeavesTheRoomToItsPlayers) {
  net::SimOptions o;
  o.clients = 1;
  o.registry = GameRegistry();
  o.setupApp = [](engine::App& app, int) { app.log().SetEcho(false); };
  net::SimHarness h(o);
  RefereeSettings referee;
  referee.echoLog = false;
  InstallReferees(*h.server(), referee);
  ASSERT_TRUE(h.ConnectAll("test"));
  net::RoomOptions room;
  room.customRoomProperties["Map"] = engine::Value("Nowhere");
  h.client(0).CreateRoom("R", room);
  ASSERT_TRUE(h.RunUntil([&] { return h.client(0).IsMasterClient(); }, 5));
  EXPECT_EQ(h.server()->hostedCount(), 0u);
  bool said = false;
  for (const std::string& line : h.serverLog()) {
    said |= line.find("its hosted member stopped: its room's map 'Nowhere' could not be loaded") !=
            std::string::npos;
  }
  EXPECT_TRUE(said);
}

}  // namespace
}  // namespace hf::sim
