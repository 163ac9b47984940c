// A bot in a real match of two phones: it plays only through the phone's input, so an
// empty clip stops its gun however much it wants to fire.
#include "bots/Bot.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "game/MatchFixture.h"
#include "game/core/NetworkObjectManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/view/NetworkView.h"

namespace hf::bots {
namespace {

PlayerManager* Self(testing::MatchSim& m, int i) {
  GameManager* gm = m.Controller(i);
  return gm ? gm->localPlayerManager.Get() : nullptr;
}

TEST(BotTest, ADryGunFiresNothingUntilTheClipIsFilledAgain) {
  // No infection by the clock: the test decides who is the zombie.
  testing::MatchSim m(2, [](GameModeData& mode) { mode.timeToStartInfection = 1000; });
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  engine::App& app = m.sim.app(0);
  Bot bot(app, m.sim.client(0), *BotProfile::Named("hard"), 7);

  int shots = 0;
  {
    engine::AppScope scope(app);
    PlayerWeaponManager::OnShotReport.Get(app) += [&](const ShotReport& r) {
      if (r.weapon != "Knife") ++shots;
    };
  }
  auto step = [&] {
    m.sim.Step();
    bot.Update();
  };
  auto gun = [&]() -> LocalWeapon* {
    engine::AppScope scope(app);
    PlayerManager* self = Self(m, 0);
    PlayerWeaponManager* w = self ? self->playerWeaponManager.Get() : nullptr;
    LocalWeapon* held = w ? w->GetCurrentLocalWeapon() : nullptr;
    return held && held->type_weapon != TypeWeapon::Knife ? held : nullptr;
  };
  // The bot goes through both loadout menus by itself.
  for (int i = 0; i < 250 && !gun(); ++i) step();
  ASSERT_NE(gun(), nullptr) << "the bot picked no gun";

  // The other phone's player turns zombie and stands still a few metres in front.
  {
    engine::AppScope scope(m.sim.app(0));  // the master picks the zombie
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    PlayerManager* zombie = registry ? registry->GetPlayer(m.sim.app(1).label()) : nullptr;
    ASSERT_NE(zombie, nullptr);
    zombie->photonView()->Call("Infection", net::RpcTarget::All, std::string("Infection"));
  }
  engine::Vector3 front;
  {
    engine::AppScope scope(app);
    const engine::Transform& me = Self(m, 0)->transform();
    front = me.position() + me.forward() * 7.0f;
  }
  {
    engine::AppScope scope(m.sim.app(1));
    Self(m, 1)->transform().SetPosition(front);
  }

  // Fire until the clip runs dry, then watch it: nothing leaves the barrel while the
  // clip shows no round, though the bot holds "Fire".
  bool dry = false, heldWhileDry = false, refilled = false;
  int shotsWhileDry = 0, shotsAfterRefill = 0;
  for (int i = 0; i < 3000 && !(refilled && shotsAfterRefill > 0); ++i) {
    LocalWeapon* w = gun();
    bool clipEmpty = w && w->ammo_in_clip == 0;
    int before = shots;
    step();
    w = gun();
    if (clipEmpty) {
      dry = true;
      shotsWhileDry += shots - before;
      heldWhileDry |= app.input().GetButton("Fire");
    } else if (dry && w && w->ammo_in_clip > 0) {
      refilled = true;
    }
    if (refilled) shotsAfterRefill += shots - before;
  }
  ASSERT_TRUE(dry) << "the clip never ran dry (" << shots << " shots)";
  EXPECT_TRUE(heldWhileDry) << "the bot never wanted to fire with an empty clip";
  EXPECT_EQ(shotsWhileDry, 0);
  EXPECT_TRUE(refilled) << "the bot never reloaded";
  EXPECT_GT(shotsAfterRefill, 0) << "the bot stopped firing after reloading";
}

}  // namespace
}  // namespace hf::bots
