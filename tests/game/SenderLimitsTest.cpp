// The figures receivers hold remote calls to: the most one hit of a side's weapons can
// carry, read from the shipped arsenal and skins, and the per-sender rate of chat lines
// and radio phrases.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "game/GameTypes.h"
#include "game/core/SenderRateLimit.h"
#include "game/player/SkinDatabase.h"
#include "game/weapons/HitLimits.h"
#include "game/weapons/WeaponDatabase.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

TEST(HitLimits, TheShippedArsenalAllowsItsStrongestHitOnTheHeadAndNothingMore) {
  engine::App app(testing_support::QuietConfig("t", GameRegistry(), HF_ASSETS_DIR));
  engine::AppScope scope(app);
  auto* weapons = app.resources().Load<WeaponDatabase>("WeaponDatabase");
  auto* skins = app.resources().Load<SkinDatabase>("SkinDatabase");
  ASSERT_TRUE(weapons && skins);
  // The Deagle deals 55, zombie hands 40; the head counts twice; pushes are 20 by default.
  const HitLimits human = BodyHitLimits(weapons->humanWeapons, skins);
  const HitLimits zombie = BodyHitLimits(weapons->zombieWeapons, skins);
  EXPECT_FLOAT_EQ(human.damage, 110);
  EXPECT_FLOAT_EQ(human.impact, 40);
  EXPECT_FLOAT_EQ(zombie.damage, 80);
  EXPECT_FLOAT_EQ(SceneryDamageLimit(weapons->humanWeapons), 55);
  // Without skins a hit counts once.
  EXPECT_FLOAT_EQ(BodyHitLimits(weapons->humanWeapons, nullptr).damage, 55);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float damage, impact;
    bool allowed;
  } cases[] = {
      {110, 40, true}, {0, 0, true},      {110.5f, 40, false}, {10, 41, false}, {10, -1, false},
      {-1, 0, false},  {1e30f, 0, false}, {10, 1e30f, false},  {nan, 0, false}, {10, nan, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(human.Allows(c.damage, c.impact), c.allowed) << c.damage << " " << c.impact;
  }
}

TEST(SenderRateLimit, ABurstThenOneTurnPerIntervalForEachSenderOnItsOwn) {
  SenderRateLimit rate(3, 1.0);
  const struct {
    int sender;
    double at;
    bool allowed;
  } steps[] = {
      {1, 10.0, true},  {1, 10.0, true}, {1, 10.0, true},  {1, 10.0, false},  // the burst
      {2, 10.0, true},                                                        // another's own
      {1, 10.5, false}, {1, 11.0, true}, {1, 11.2, false},                    // one a second
      {1, 9.0, false},                                                        // late: no turns
      {1, 20.0, true},  {1, 20.0, true}, {1, 20.0, true},  {1, 20.0, false},  // full again
  };
  for (const auto& s : steps) {
    EXPECT_EQ(rate.Allow(s.sender, s.at), s.allowed) << s.sender << " at " << s.at;
  }
}

}  // namespace
}  // namespace hf::testing
