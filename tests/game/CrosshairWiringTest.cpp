// What a shot and a hit do to the HUD across Apps: the shooter's crosshair kicks on every
// shot, its hit marker flashes only on a hit, a firearm opens the procedural ring and a
// throw does not, and the victim's client points its damage arrow at the hit.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "game/hud/Crosshair.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/DamageIndicator.h"

namespace hf::testing {
namespace {

struct HudView {
  explicit HudView(engine::App& app) : scope(app) {
    cross = Crosshair::Instance();
    ring = CrosshairController::Instance();
    arrow = DamageIndicator::Instance();
  }
  float Size() const { return cross->RootContent->sizeDelta().x; }
  float Marker() const { return cross->m_HitAlpha->alpha; }
  engine::AppScope scope;
  Crosshair* cross = nullptr;
  CrosshairController* ring = nullptr;
  DamageIndicator* arrow = nullptr;
};

TEST(CrosshairWiring, ShotsKickHitsMarkFirearmsSpreadAndTheVictimSeesTheArrow) {
  Fight f(2);
  ASSERT_TRUE(f.ok);
  f.Place(0, engine::Vector3(16, 1.08f, -1));
  f.Place(1, engine::Vector3(16, 1.08f, 2), 180);
  f.m.sim.RunFor(0.6);
  {
    engine::AppScope scope(f.app(0));
    f.Copy(0, "Player2")
        ->photonView()
        ->Call("Infection", net::RpcTarget::All, std::string("Infection"));
  }
  f.m.sim.RunFor(1.0);
  f.Hold(0, "Deagle");
  f.Held(0)->ammo_in_clip = 7;
  {
    HudView hud(f.app(0));
    ASSERT_TRUE(hud.cross && hud.ring && hud.arrow);
    EXPECT_EQ(hud.ring->gameObject().name(), "ProceduralCrosshair");
  }

  // A miss into the sky: kick and spread, no marker.
  f.AimAt(0, engine::Vector3(16, 60, 30));
  f.Shoot(0);
  {
    HudView hud(f.app(0));
    EXPECT_FLOAT_EQ(hud.Size(), hud.cross->Crosshairs[0]->OnFireScaleAmount);
    EXPECT_GT(hud.ring->CurrentSpread, hud.ring->MinSpread);
    EXPECT_EQ(hud.Marker(), 0);
  }
  f.m.sim.RunFor(1.0);

  // A hit on the zombie's torso: the marker flashes.
  f.NoSpray(0);
  engine::GameObject* torso = f.Part(0, "Player2", "Torso");
  ASSERT_NE(torso, nullptr);
  f.AimAt(0, torso->transform().position());
  f.Forget();
  f.Shoot(0);
  ASSERT_EQ(f.Sent(0, "TakeDamage").size(), 1u);
  {
    HudView hud(f.app(0));
    EXPECT_FLOAT_EQ(hud.Marker(), 1);
    EXPECT_FLOAT_EQ(hud.Size(), hud.cross->Crosshairs[0]->OnFireScaleAmount);
  }
  // The victim stands facing the shooter: the arrow goes to the top of the circle.
  f.m.sim.RunFor(0.3);
  {
    HudView hud(f.app(1));
    EXPECT_TRUE(hud.arrow->indicatorFader.Fading);
    engine::Vector3 at = hud.arrow->indicatorRT->transform().localPosition();
    EXPECT_NEAR(at.x, 0, 1);
    EXPECT_NEAR(at.y, hud.arrow->indicatorDistance, 1);
  }
  {
    HudView shooter(f.app(0));
    EXPECT_FALSE(shooter.arrow->indicatorFader.Fading);  // only the victim's client
  }
}

TEST(CrosshairWiring, AThrowKicksButLeavesTheRingShut) {
  Fight f(1, "Outbreak");
  ASSERT_TRUE(f.ok);
  f.Hold(0, "FireGrenade");
  ASSERT_EQ(f.Held(0)->ammo_in_clip, 1);
  f.m.sim.RunFor(1.0);
  f.Shoot(0);
  HudView hud(f.app(0));
  EXPECT_FLOAT_EQ(hud.Size(), hud.cross->Crosshairs[0]->OnFireScaleAmount);
  EXPECT_FLOAT_EQ(hud.ring->CurrentSpread, hud.ring->MinSpread);
}

}  // namespace
}  // namespace hf::testing
