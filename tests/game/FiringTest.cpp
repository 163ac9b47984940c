// Shots from trigger to consequence across Apps: pellets against the other side's hit
// boxes, what each pairing of sides sends, the body part's factor, destructibles, and
// the refusal of hits that cannot be delivered.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "engine/animation/Animator.h"
#include "engine/core/Log.h"
#include "game/core/GameExtensions.h"
#include "game/core/PlayerProperties.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"

namespace hf::testing {
namespace {

// Sends the infection from client `from` through its copy of the victim, so either client can turn
// either player. `by` is the name passed on as the source of the infection.
void Infect(Fight& f, int from, const std::string& victim, const std::string& by) {
  engine::AppScope scope(f.app(from));
  f.Copy(from, victim)->photonView()->Call("Infection", net::RpcTarget::All, by);
}

// Player1 shoots from an open stretch of the map at Player2 standing `apart` ahead.
struct Duel {
  // Both stand on the line x = 16, so the shot runs along +z: with the default of 3, from z = -1
  // to z = 2. If the fight could not be set up the constructor returns early, and the test must
  // check f.ok before anything else.
  Duel(const std::string& mode = "Infection", std::function<void(GameModeData&)> tune = {},
       float apart = 3)
      : f(2, mode, std::move(tune)) {
    if (!f.ok) return;
    f.Place(0, engine::Vector3(16, 1.08f, -1));
    f.Place(1, engine::Vector3(16, 1.08f, -1 + apart), 180);
    f.m.sim.RunFor(0.6);  // the copies catch up
  }
  // The fatal assertion leaves only this helper, not the test that called it. After a missing part
  // the test runs on with the old aim.
  void AimAtPart(const std::string& part) {
    engine::GameObject* box = f.Part(0, "Player2", part);
    ASSERT_NE(box, nullptr) << part;
    f.AimAt(0, box->transform().position());
  }
  Fight f;
};

// A missing argument, or one of another type, reads as T{}, that is 0 or an empty string. The
// expectation on the value then fails instead of the test crashing on a null pointer.
template <class T>
T Arg(const SentCall& c, std::size_t i) {
  const T* v = i < c.args.size() ? c.args[i].get<T>() : nullptr;
  return v ? *v : T{};
}
float Damage(const SentCall& c) {
  return Arg<float>(c, 0);
}
// The tests here read TakeDamage as damage at 0, direction at 2, impact at 3 and the attacker's
// name at 4. A change to the order of the call's arguments has to be followed in these indices.
float Impact(const SentCall& c) {
  return Arg<float>(c, 3);
}

TEST(Firing, AShotgunWithEightPelletsOnOneZombieSendsEightHitsEightBloodsAndUsesOneShell) {
  Duel d;
  Fight& f = d.f;
  ASSERT_TRUE(f.ok);
  Infect(f, 0, "Player2", "Infection");
  f.m.sim.RunFor(0.5);
  f.Hold(0, "Xml1014");
  f.Held(0)->ammo_in_clip = 7;
  f.NoSpray(0);
  d.AimAtPart("Torso");
  f.Forget();
  f.Shoot(0);
  auto hits = f.Sent(0, "TakeDamage");
  ASSERT_EQ(hits.size(), 8u);
  for (auto& h : hits) {
    // Each pellet carries the weapon's full damage; it is not split among the eight.
    EXPECT_FLOAT_EQ(Damage(h), f.Held(0)->damage);
    EXPECT_EQ(Arg<std::string>(h, 4), "Player1");
  }
  EXPECT_EQ(f.Effects(0, "bloodParticle"), 8);
  EXPECT_EQ(f.Held(0)->ammo_in_clip, 6);
  // The victim's own client applies them.
  f.m.sim.RunFor(0.3);
  engine::AppScope scope(f.app(1));
  EXPECT_LT(f.Copy(1, "Player2")->playerHealth->hp, 2000.0f);
}

TEST(Firing, AHeadWithFactorTwoDoublesDamageAndImpact) {
  Duel d;
  Fight& f = d.f;
  ASSERT_TRUE(f.ok);
  Infect(f, 0, "Player2", "Infection");
  f.m.sim.RunFor(0.5);
  f.Hold(0, "Deagle");
  f.Held(0)->ammo_in_clip = 7;
  f.NoSpray(0);
  engine::GameObject* head = f.Part(0, "Player2", "Head");
  ASSERT_NE(head, nullptr);
  // The expectations below are written with a factor of 2, so the hit box's own value is checked
  // first. A changed player template then fails here and not as a wrong damage.
  ASSERT_FLOAT_EQ(head->GetComponent<HitBox>()->multiplier, 2);
  d.AimAtPart("Head");
  f.Forget();
  f.Shoot(0);
  auto hits = f.Sent(0, "TakeDamage");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(Damage(hits[0]), 2 * f.Held(0)->damage);
  EXPECT_FLOAT_EQ(Impact(hits[0]), 2 * f.Held(0)->impact);
  // The direction is the flat unit vector from shooter to victim.
  engine::Vector3 dir = Arg<engine::Vector3>(hits[0], 2);
  EXPECT_NEAR(dir.y, 0, 1e-5);
  EXPECT_NEAR(dir.z, 1, 1e-2);
}

// The shooter's own copy of the victim plays the hit reaction the other clients play in
// their replay of the shot; a shot that delivers nothing leaves the body be.
TEST(Firing, TheShootersCopyOfAStruckVictimFlinches) {
  struct Case {
    const char* what;
    bool zombieVictim;
    bool flinches;
  };
  for (const Case& c : {Case{"a zombie struck", true, true},
                        Case{"a human struck without friendly damage", false, false}}) {
    Duel d;
    Fight& f = d.f;
    ASSERT_TRUE(f.ok);
    if (c.zombieVictim) {
      Infect(f, 0, "Player2", "Infection");
      f.m.sim.RunFor(0.5);
    } else {
      f.Weapons(0).hitMaskHuman = f.Weapons(0).hitMaskZombie;  // a mask that reaches humans
    }
    f.Hold(0, "Deagle");
    f.Held(0)->ammo_in_clip = 7;
    f.NoSpray(0);
    d.AimAtPart("Torso");
    engine::AppScope scope(f.app(0));
    engine::Animator* body = f.Copy(0, "Player2")->animator.Get();
    ASSERT_NE(body, nullptr);
    ASSERT_FALSE(body->GetBool("Hit")) << c.what;
    f.Shoot(0);
    EXPECT_EQ(f.Effects(0, "bloodParticle"), 1) << c.what;
    EXPECT_EQ(body->GetBool("Hit"), c.flinches) << c.what;
  }
}

TEST(Firing, AHumanHittingAHumanWithoutFriendlyDamageGetsEffectsOnly) {
  Duel d;
  Fight& f = d.f;
  ASSERT_TRUE(f.ok);
  f.Weapons(0).hitMaskHuman = f.Weapons(0).hitMaskZombie;  // a mask that reaches humans
  f.Hold(0, "Usp");
  f.Held(0)->ammo_in_clip = 12;
  f.NoSpray(0);
  d.AimAtPart("Torso");
  f.Forget();
  f.Shoot(0);
  // Empty lists alone could also mean a miss. The one blood effect below shows that the bullet did
  // reach the other human.
  EXPECT_TRUE(f.Sent(0, "TakeDamage").empty());
  EXPECT_TRUE(f.Sent(0, "Infection").empty());
  EXPECT_EQ(f.Effects(0, "bloodParticle"), 1);
  EXPECT_EQ(f.Held(0)->ammo_in_clip, 11);
}

TEST(Firing, AZombieHitInfectsAHumanOrDamagesWhereTheInfectedRespawn) {
  for (bool respawn : {false, true}) {
    // Within reach of the hands.
    Duel d("Infection", [respawn](GameModeData& m) { m.respawnAfterInfection = respawn; }, 1.8f);
    Fight& f = d.f;
    ASSERT_TRUE(f.ok);
    Infect(f, 0, "Player1", "Infection");  // the master's pick
    f.m.sim.RunFor(0.5);
    ASSERT_EQ(f.Weapons(0).currentLocalWeapon, "HunterHands");
    f.NoSpray(0);
    d.AimAtPart("Torso");
    f.Forget();
    f.Shoot(0);
    EXPECT_EQ(f.Sent(0, "Infection").size(), respawn ? 0u : 1u) << respawn;
    EXPECT_EQ(f.Sent(0, "TakeDamage").size(), respawn ? 1u : 0u) << respawn;
    if (!respawn && !f.Sent(0, "Infection").empty()) {
      EXPECT_EQ(Arg<std::string>(f.Sent(0, "Infection")[0], 0), "Player1");
      f.m.sim.RunFor(0.5);
      EXPECT_TRUE(GameExtensions::IsZombie(f.m.sim.client(1).LocalPlayer()));
    }
  }
}

TEST(Firing, ADestructibleTakesTheUnmultipliedDamageAtTheMasterAndShowsDirt) {
  Duel d;
  Fight& f = d.f;
  ASSERT_TRUE(f.ok);
  engine::GameObject* crate;
  engine::GameObject* bare;
  {
    engine::AppScope scope(f.app(0));
    crate = f.app(0).CreateGameObject("Crate");
    crate->SetTag("Destructible");
    crate->transform().SetPosition(engine::Vector3(21, 1.9f, -1));
    crate->AddComponent<physics::BoxCollider>();
    auto* view = crate->AddComponent<net::NetworkView>();
    view->viewId = 901;
    bare = f.app(0).CreateGameObject("BareCrate");
    bare->SetTag("Destructible");
    bare->transform().SetPosition(engine::Vector3(11, 1.9f, -1));
    bare->AddComponent<physics::BoxCollider>();
  }
  f.m.sim.Step();
  f.Hold(0, "Ak47");
  f.Held(0)->ammo_in_clip = 30;
  f.NoSpray(0);
  f.AimAt(0, crate->transform().position());
  f.Forget();
  f.Shoot(0);
  auto sent = f.Sent(0, "TakeDamage");
  ASSERT_EQ(sent.size(), 1u);
  // The crate has no hit box to scale the damage, so the weapon's plain value is sent.
  EXPECT_FLOAT_EQ(Damage(sent[0]), f.Held(0)->damage);
  EXPECT_EQ(f.Effects(0, "hitDirtParticle"), 1);
  // Without a network view the hit is refused with one line and sends nothing.
  f.AimAt(0, bare->transform().position());
  // Puts the last shot far back in time, so the second one is not held up by the rate of fire
  // although no time has passed.
  f.Held(0)->lastFired = 0;
  std::size_t lines = f.app(0).log().lines().size();
  f.Shoot(0);
  // Nothing was forgotten between the two shots, so the counts add up: the single TakeDamage is
  // still the first crate's, while the dirt effect rises from 1 to 2 because the refused hit shows
  // it too.
  EXPECT_EQ(f.Sent(0, "TakeDamage").size(), 1u);
  ASSERT_EQ(f.app(0).log().lines().size(), lines + 1);
  EXPECT_EQ(f.app(0).log().lines().back().text, "Hit on BareCrate refused: it has no network view");
  EXPECT_EQ(f.Effects(0, "hitDirtParticle"), 2);
}

TEST(Firing, AGrenadeThrowSendsOneThrowTakesOneRoundAndCastsNothing) {
  Duel d("Outbreak");
  Fight& f = d.f;
  ASSERT_TRUE(f.ok);
  f.Hold(0, "FireGrenade");
  // The throw must take the only round, so the clip is checked to hold exactly one before it is
  // expected to be empty.
  ASSERT_EQ(f.Held(0)->ammo_in_clip, 1);
  d.AimAtPart("Torso");
  f.Forget();
  f.Shoot(0);
  auto throws = f.Sent(0, "ThrowGrenadeRpc");
  ASSERT_EQ(throws.size(), 1u);
  EXPECT_EQ(Arg<std::string>(throws[0], 0), "FireGrenade");
  EXPECT_EQ(Arg<std::string>(throws[0], 3), "Player1");
  EXPECT_EQ(f.Held(0)->ammo_in_clip, 0);
  // The aim was on the other player's torso, so a thrown weapon that also fired a ray would show
  // up here.
  EXPECT_TRUE(f.Sent(0, "TakeDamage").empty());
  // The throw animation's end event puts the knife back in the hands.
  f.m.sim.RunFor(1.0);
  EXPECT_EQ(f.Weapons(0).currentLocalWeapon, "Knife");
  // An unknown grenade name from a peer is refused with one line.
  engine::AppScope scope(f.app(1));
  PlayerManager* thrower = f.Copy(1, "Player1");
  std::size_t lines = f.app(1).log().lines().size();
  // Calls the receiving method directly on App 1's copy of Player1, with a name that no weapon
  // has. The refusal must come from the name, so the two zero vectors do not matter.
  thrower->playerWeaponManager->ThrowGrenadeRpc("Nuke", engine::Vector3(0), engine::Vector3(0),
                                                "Player1");
  ASSERT_EQ(f.app(1).log().lines().size(), lines + 1);
  EXPECT_EQ(f.app(1).log().lines().back().text,
            "ThrowGrenadeRpc from Player1 refused: no weapon Nuke");
}

TEST(Firing, DualPistolsTakeOneRoundPerShotAndReloadWhenEmpty) {
  Duel d;
  Fight& f = d.f;
  ASSERT_TRUE(f.ok);
  f.Hold(0, "DualElites");
  LocalWeapon* dual = f.Held(0);
  dual->ammo_in_clip = 1;
  f.Shoot(0);
  EXPECT_EQ(dual->ammo_in_clip, 0);
  dual->lastFired = 0;
  // The second pull finds an empty clip: it starts the reload and leaves the count at 0 instead of
  // taking it to -1. No time runs before the checks, so the reload can't have filled the clip yet.
  f.Shoot(0);
  EXPECT_TRUE(f.Weapons(0).reload);
  EXPECT_EQ(dual->ammo_in_clip, 0);
}

}  // namespace
}  // namespace hf::testing
