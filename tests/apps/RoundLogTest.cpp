// The round lines read off the event log: which infections and deaths count, who won,
// how long the round lasted, and a kill told in the same step as the end it brought.
#include "sim/RoundLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hf::sim {
namespace {

struct Feed {
  EventLog events;
  RoundLog rounds{events};

  void Prop(double t, const std::string& app, const std::string& key, const Json& value) {
    events.Write(t, app, app, "prop", Json{{"scope", "room"}, {"key", key}, {"value", value}});
  }
  void Side(double t, const std::string& who, int type) {
    events.Write(t, who, who, "prop",
                 Json{{"scope", "player"}, {"player", who}, {"key", "PlayerType"},
                      {"value", type}});
  }
  void Send(double t, const std::string& app, const std::string& method, const std::string& target,
            const Json& args) {
    events.Write(t, app, app, "rpc_send",
                 Json{{"method", method}, {"target", target}, {"view", 1}, {"args", args}});
  }
  void Start(double t, int round) {
    Prop(t, "Player1", "RoundKey", round);
    Prop(t, "Player1", "StartTime", t);
  }
};

TEST(RoundLogTest, EachRoundEndsInOneLineOfItsOwnInfectionsAndKills) {
  Feed f;
  for (const char* who : {"Player1", "Player2", "Player3"}) f.Side(1, who, 1);
  f.Prop(1, "Player1", "Map", "Outpost");
  f.Send(2, "Player2", "OnPlayerDeathSendNetwork", "others", {"Player1"});  // before any round
  f.Start(3, 1);
  f.Send(23, "Player1", "Infection", "all", {"Infection"});  // the round's first zombie
  f.Side(23, "Player2", 2);
  f.Send(30, "Player2", "Infection", "Player3", {"Player2"});  // the hit, to the victim ...
  f.Send(30.1, "Player3", "Infection", "all", {"Player2"});    // ... which tells everyone
  f.Side(30.1, "Player3", 2);
  f.Send(31, "Player3", "Infection", "all", {"game"});  // a respawn as a zombie: no one's doing
  f.Send(35, "Player3", "OnPlayerDeathSendNetwork", "others", {"Player1"});
  f.Send(36, "Player1", "OnPlayerDeathSendNetwork", "others", {"ground"});  // a fall
  f.Send(40, "Player1", "RoundIsOver", "all", Json::array());
  EXPECT_EQ(f.rounds.TakeNewLines(), std::vector<std::string>{
                                         "Outpost, round 1: humans win after 37.0 s, 2 "
                                         "infections, 1 kill"});
  EXPECT_TRUE(f.rounds.TakeNewLines().empty()) << "each line is told once";

  // Nobody human at the end: the zombies win; the last zombie's death told in the step
  // of the end still counts.
  f.Start(45, 2);
  f.Side(45, "Player2", 1);
  f.Send(50, "Player1", "Infection", "all", {"Infection"});
  f.Side(50, "Player1", 2);
  f.Side(50, "Player2", 2);
  f.Send(60.5, "Player1", "RoundIsOver", "all", Json::array());
  f.Send(60.5, "Player2", "OnPlayerDeathSendNetwork", "others", {"Player3"});
  f.Send(61, "Player3", "OnPlayerDeathSendNetwork", "others", {"Player1"});  // in the break
  ASSERT_EQ(f.rounds.rounds().size(), 2u);
  EXPECT_EQ(FormatRound(f.rounds.rounds()[1]),
            "Outpost, round 2: zombies win after 15.5 s, 1 infection, 1 kill");
}

}  // namespace
}  // namespace hf::sim
