// The live view's picture: where the phones are before a room exists, then the room,
// its mode and map, the HUD clock, the players by side and the lines the observing
// phone showed.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "net/sim/SimHarness.h"
#include "sim/LiveView.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

bool Shows(const std::string& picture, const std::string& what) {
  return picture.find(what) != std::string::npos;
}

TEST(LiveViewTest, ShowsThePhonesThenTheRoomTheSidesAndTheChat) {
  SimConfig c;
  c.clients = 3;
  c.durationSeconds = 2;
  c.quiet = true;
  std::ostringstream notes, screen;
  Simulator sim(c, notes);
  LiveView view(sim.harness(), sim.events(), screen);

  sim.Run();
  std::string loading = view.Render();
  EXPECT_TRUE(Shows(loading, "Player3")) << loading;
  EXPECT_TRUE(Shows(loading, "LoadScreen")) << loading;

  for (int i = 0; i < 50 * 4; ++i) sim.Step();
  std::string match = view.Render();
  const net::Room* room = sim.harness().client(0).CurrentRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(Shows(match, "Room \"" + room->name + "\"")) << match;
  EXPECT_TRUE(Shows(match, "Infection / " + sim.map())) << match;
  EXPECT_TRUE(Shows(match, "3/3 players")) << match;
  EXPECT_TRUE(Shows(match, "clock 02:2")) << match;
  EXPECT_TRUE(Shows(match, "Humans (3)")) << match;
  EXPECT_TRUE(Shows(match, "Zombies (0)")) << match;
  EXPECT_TRUE(Shows(match, "Player2 has connected")) << match;

  view.Draw();
  EXPECT_EQ(screen.str().rfind("\x1b[H\x1b[2J", 0), 0u)
      << "a drawing starts by clearing the screen";
}

}  // namespace
}  // namespace hf::sim
