// What the scripted fight's phones show of the crosshair in the event log: each phone's
// kicks and hit marker follow its own shots, the victim's damage arrow points at the
// shooter ahead, the infected see the blood tint, and the aim label names the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ExampleRuns.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

std::size_t Count(const std::vector<Json>& lines, const std::string& event) {
  std::size_t n = 0;
  for (const Json& e : lines) n += e["event"] == event ? 1 : 0;
  return n;
}

TEST(HudSimTest, TheFightShowsKicksHitMarkersTheArrowTintsAndTheAimLabel) {
  FinishedRun run(ExampleConfig("fight.json", 3, 20));
  EXPECT_EQ(run.notes.str(), "");
  const std::string& events = run.events;

  // Player1's rifle: a kick for shots at least 0.1 s apart, a marker for its hits.
  const std::size_t shots = Lines(events, "shot", "Player1").size();
  auto cross = Lines(events, "crosshair", "Player1");
  ASSERT_GT(shots, 0u);
  EXPECT_GT(Count(cross, "kick"), 0u);
  EXPECT_LE(Count(cross, "kick"), shots);
  EXPECT_GT(Count(cross, "hit"), 0u);
  EXPECT_LE(Count(cross, "hit"), shots);
  for (const Json& e : cross) {
    if (e["event"] != "kick") continue;
    EXPECT_EQ(e["size"], 75.0);
    EXPECT_GE(e["spread"].get<double>(), 40.0);
  }
  EXPECT_TRUE(Lines(events, "crosshair", "Player3").empty());  // never fired

  // Player2 faces Player1 when the rifle hits it: the arrow stands at the top.
  auto arrows = Lines(events, "damage_arrow", "Player2");
  ASSERT_FALSE(arrows.empty());
  EXPECT_EQ(arrows.front()["angle"], 0);
  EXPECT_TRUE(Lines(events, "damage_arrow", "Player1").empty());

  for (const char* infected : {"Player2", "Player3"}) {
    auto tints = Lines(events, "tint", infected);
    ASSERT_FALSE(tints.empty()) << infected;
    EXPECT_EQ(tints.front()["effect"], "Blood") << infected;
  }
  bool named = false;
  for (const Json& e : Lines(events, "hud", "Player1")) {
    named = named || (e["widget"] == "rayInfo" && e["text"] == "Enemy: Player2");
  }
  EXPECT_TRUE(named);
}

}  // namespace
}  // namespace hf::sim
