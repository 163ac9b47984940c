// A bot finds its way on a real map by the navigation mesh, with only the joystick and
// the look pad: on the test course up and down the tower's ladder, and up from the floor
// of the pool to the bank on its far side; on the designed maps up stairs and ladders.
#include <gtest/gtest.h>

#include <cmath>

#include "apps/CaseName.h"
#include "bots/Bot.h"
#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "game/MatchFixture.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"

namespace hf::bots {
namespace {

using engine::Vector3;

struct RouteCase {
  const char* what;
  Vector3 start;  // where the player's origin is put
  Vector3 goal;   // a spot on the ground
  bool swims;     // whether the way must be swum
  bool climbs;    // whether it takes a ladder
  const char* map = "Warehouse";
};

class BotRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(BotRoute, TheBotGetsThere) {
  const RouteCase& c = GetParam();
  // Nobody is infected: the bot only walks.
  testing::MatchSim m(2, [](GameModeData& mode) { mode.timeToStartInfection = 1000; });
  ASSERT_TRUE(m.Enter(0, "Infection", c.map));
  ASSERT_TRUE(m.Enter(1, "Infection", c.map));
  engine::App& app = m.sim.app(0);
  PlayerManager* self = m.Controller(0)->localPlayerManager.Get();
  ASSERT_NE(self, nullptr);
  {
    engine::AppScope scope(app);
    self->transform().SetPosition(c.start);
    if (auto* look = self->GetComponent<MouseLookCustom>()) look->ResetRotation();
  }
  Bot bot(app, m.sim.client(0), *BotProfile::Named("normal"), 3);
  bot.GoTo(c.goal);

  bool swam = false, climbed = false;
  Vector3 feet(0);
  double until = m.sim.now() + 60;
  while (m.sim.now() < until) {
    m.sim.Step();
    bot.Update();
    engine::AppScope scope(app);
    feet = self->transform().position() - Vector3(0, 1, 0);
    swam |= self->fpsController && self->fpsController->swimming;
    climbed |= self->fpsController && self->fpsController->onLadder;
    float flat = std::hypot(feet.x - c.goal.x, feet.z - c.goal.z);
    if (flat < 1.5f && std::fabs(feet.y - c.goal.y) < 0.8f) break;
  }
  EXPECT_LT(std::hypot(feet.x - c.goal.x, feet.z - c.goal.z), 1.5f)
      << c.what << ": the bot stopped at " << feet.x << ", " << feet.y << ", " << feet.z
      << " doing " << bot.brain().activity();
  EXPECT_NEAR(feet.y, c.goal.y, 0.8f) << c.what;
  EXPECT_EQ(swam, c.swims) << c.what;
  EXPECT_EQ(climbed, c.climbs) << c.what;
  EXPECT_EQ(self->playerHealth->hp, 100) << c.what << ": the bot got there hurt (a fall?)";
}

INSTANTIATE_TEST_SUITE_P(Warehouse, BotRoute,
                         ::testing::Values(RouteCase{"up the ladder to the top of the tower",
                                                     {13.5f, 1.08f, 0},
                                                     {4.5f, 10, 4.5f},
                                                     false,
                                                     true},
                                           RouteCase{"down the ladder from the top of the tower",
                                                     {4.5f, 11.08f, 4.5f},
                                                     {13.5f, 0, 0},
                                                     false,
                                                     true},
                                           RouteCase{"from the floor of the pool to the far bank",
                                                     {-7, -3, 0},
                                                     {-12, 0, 0},
                                                     true,
                                                     true}),
                         sim::CaseName<RouteCase>);

// The designed maps: up stairs to upper floors, up ladders to places to hold, and up
// from the lower field to the terrace.
INSTANTIATE_TEST_SUITE_P(
    DesignedMaps, BotRoute,
    ::testing::Values(
        RouteCase{"Foundry up the office stair to a room on the upper floor",
                  {36, 1.08f, -33},
                  {30, 3.5f, -21.5f},
                  false,
                  false,
                  "Foundry"},
        RouteCase{"Foundry up the hall's ladder to the catwalk",
                  {-12, 1.08f, 22},
                  {-14.5f, 4, 29.5f},
                  false,
                  true,
                  "Foundry"},
        RouteCase{"Harbor up the crane's ladder to its cab",
                  {36, 1.08f, 2},
                  {31.5f, 12, 6},
                  false,
                  true,
                  "Harbor"},
        RouteCase{"Harbor up the market's outside stair",
                  {21.5f, 1.08f, 30},
                  {21.5f, 3.5f, 17.5f},
                  false,
                  false,
                  "Harbor"},
        RouteCase{"Orchard from the field up the stone ramp to the terrace",
                  {-30, 1.08f, -10},
                  {-30, 3, 6},
                  false,
                  false,
                  "Orchard"},
        RouteCase{"Orchard up the bell tower's ladder",
                  {28, 4.08f, 27},
                  {28, 15, 33},
                  false,
                  true,
                  "Orchard"}),
    sim::CaseName<RouteCase>);

}  // namespace
}  // namespace hf::bots
