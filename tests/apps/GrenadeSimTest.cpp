// A freeze grenade thrown through the whole simulator by the game's own input (the slot
// tap, the aim, the fire button) among three zombies: every phone simulates the same
// explosion and freezes exactly the two zombies in range, for the buff's time.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/sim/SimHarness.h"
#include "ExampleRuns.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

TEST(GrenadeSimTest, AThrownFreezeGrenadeFreezesExactlyTheZombiesInRangeOnEveryPhone) {
  FinishedRun run(ExampleConfig("grenade.json", 4, 20));
  EXPECT_EQ(run.notes.str(), "");
  const std::string& events = run.events;

  // Player3 stands in the throw's way and sets it off; Player2 is 4 away, Player4 13.
  const std::set<std::string> inRange = {"Player2", "Player3"};
  for (int viewer = 0; viewer < 4; ++viewer) {
    const std::string app = run.sim.harness().app(viewer).label();
    auto blasts = Lines(events, "explosion", app);
    ASSERT_EQ(blasts.size(), 1u) << app;
    EXPECT_EQ(blasts[0]["grenade"], "FreezeGrenade") << app;
    EXPECT_EQ(blasts[0]["thrower"], "Player1") << app;
    std::set<std::string> victims;
    for (const Json& v : blasts[0]["victims"]) victims.insert(v.get<std::string>());
    EXPECT_EQ(victims, inRange) << app;

    std::set<std::string> frozen, thawed;
    for (const Json& b : Lines(events, "buff", app)) {
      EXPECT_EQ(b["buff"], "Freeze") << app;
      (b["active"].get<bool>() ? frozen : thawed).insert(b["player"].get<std::string>());
      if (!b["active"].get<bool>()) {
        // The freeze lasts its 4 s from the explosion.
        EXPECT_NEAR(b["t"].get<double>() - blasts[0]["t"].get<double>(), 4.0, 0.05) << app;
      }
    }
    EXPECT_EQ(frozen, inRange) << app;
    EXPECT_EQ(thawed, inRange) << app;
  }
}

}  // namespace
}  // namespace hf::sim
