// A scripted fight through the whole simulator: the loadout picked by the menu's own
// entries, a zombie's hand infecting a human and a human's rifle killing the zombie,
// with every phone's kill feed and scoreboard in agreement.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/core/PlayerProperties.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "ExampleRuns.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

TEST(FightSimTest, AZombieInfectsAHumanAndAHumanKillsTheZombieAndEveryPhoneAgrees) {
  FinishedRun run(ExampleConfig("fight.json", 3, 24));
  EXPECT_EQ(run.notes.str(), "");
  const std::string& events = run.events;

  // The zombie's hand infected Player3; Player1's rifle hit Player2's torso until it died.
  auto hits = Lines(events, "hit", "Player1");
  ASSERT_FALSE(hits.empty());
  for (const Json& h : hits) {
    EXPECT_EQ(h["weapon"], "M249");
    EXPECT_EQ(h["victim"], "Player2");
  }
  EXPECT_EQ(hits.front()["hitbox"], "Torso");
  EXPECT_FALSE(Lines(events, "shot", "Player2").empty());
  // The slot taps drew the pistol and then the rifle again, full clips shown.
  std::vector<std::string> shown;
  for (const Json& e : Lines(events, "hud", "Player1")) {
    if (e["widget"] == "bullets") shown.push_back(e["text"].get<std::string>());
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "12/\u221e"), shown.end());
  EXPECT_FALSE(Lines(events, "pool", "Player1").empty());

  const std::set<std::string> feed = {"Infection>Player2", "Player2>Player3", "Player1>Player2"};
  net::SimHarness& h = run.sim.harness();
  for (int viewer = 0; viewer < 3; ++viewer) {
    std::string app = h.app(viewer).label();
    std::set<std::string> lines;
    for (const Json& e : Lines(events, "killfeed", app)) {
      lines.insert(e["killer"].get<std::string>() + ">" + e["killed"].get<std::string>());
    }
    EXPECT_EQ(lines, feed) << app;
    std::map<std::string, std::string> scores;
    for (net::Player* p : h.client(viewer).PlayerList()) {
      scores[p->nickName] = std::to_string(PlayerProperties::GetKills(*p)) + "/" +
                            std::to_string(PlayerProperties::GetDeaths(*p));
    }
    EXPECT_EQ(scores, (std::map<std::string, std::string>{
                          {"Player1", "1/0"}, {"Player2", "1/1"}, {"Player3", "0/1"}}))
        << app;
  }
}

}  // namespace
}  // namespace hf::sim
