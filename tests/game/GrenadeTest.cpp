// Grenades across a room: the flight that humans never stop, the explosion radius, the
// damage each zombie takes once on its own client while the thrower sees predictions,
// the freeze buff and its end at a respawn, and a buff name that matches nothing.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "WeaponFixture.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"
#include "game/hud/GameUI.h"
#include "game/player/PlayerEvents.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/PlayerBuff.h"
#include "game/weapons/PlayerKnockback.h"
#include "net/view/NetworkView.h"

namespace hf::testing {
namespace {

// The victim's own client turns its player, as it does when it respawns as a zombie.
void Infect(Fight& f, const std::string& victim) {
  int owner = 0;
  while (f.Nick(owner) != victim) ++owner;
  engine::AppScope scope(f.app(owner));
  f.Copy(owner, victim)->photonView()->Call("Infection", net::RpcTarget::All, std::string("game"));
}

// Client i's own player.
PlayerManager& Self(Fight& f, int i) {
  return *f.Copy(i, f.Nick(i));
}

// Player1 throws `grenade` from `from` along the euler angles `look`, as its weapon does.
void Throw(Fight& f, const std::string& grenade, engine::Vector3 from, engine::Vector3 look) {
  engine::AppScope scope(f.app(0));
  f.Weapons(0).GetComponent<net::NetworkView>()->Call("ThrowGrenadeRpc", net::RpcTarget::All,
                                                      grenade, from, look, f.Nick(0));
}

Grenade* Flying(Fight& f, int i) {
  engine::AppScope scope(f.app(i));
  auto all = f.app(i).FindObjectsOfType<Grenade>();
  return all.empty() ? nullptr : all.front();
}

float Hp(Fight& f, int i) {
  return Self(f, i).playerHealth->hp;
}

// Player1 (a human) in the open east yard, Player2..4 zombies with room to spare.
struct Yard {
  explicit Yard(int clients = 4) : f(clients, "Outbreak") {
    if (!f.ok) return;
    for (int i = 1; i < clients; ++i) Infect(f, f.Nick(i));
    f.m.sim.RunFor(0.5);
    for (int i = 1; i < clients; ++i) {
      engine::AppScope scope(f.app(i));
      Self(f, i).playerHealth->hp = 1000;
    }
    f.Place(0, engine::Vector3(20, 1.08f, -10));
  }
  Fight f;
};

// The yard with Player2 alone, settled where throws at (22, 0.3, 10) land.
struct Duel : Yard {
  Duel() : Yard(2) {
    if (!f.ok) return;
    f.Place(1, engine::Vector3(20, 1.08f, 10));
    f.m.sim.RunFor(0.6);
  }
};

TEST(Grenade, ZombiesInsideTheRadiusTakeFullDamageOnceOnTheirOwnClientAndFreezeEverywhere) {
  Yard y;
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  const engine::Vector3 blast(20, 0, 10);
  const float apart[] = {7.9f, 0.5f, 8.5f};  // Player2, Player3, Player4
  for (int i = 1; i <= 3; ++i) {
    f.Place(i, blast + engine::Vector3(i == 3 ? -apart[i - 1] : apart[i - 1], 1.08f, 0));
  }
  f.m.sim.RunFor(0.6);  // the copies and their streamed health catch up
  Throw(f, "FreezeGrenade", blast + engine::Vector3(0, 0.3f, 0), engine::Vector3(90, 0, 0));
  f.m.sim.RunFor(0.5);

  for (int c = 0; c < 4; ++c) {
    Grenade* g = Flying(f, c);
    ASSERT_NE(g, nullptr) << c;
    EXPECT_TRUE(g->exploded) << c;
    EXPECT_EQ(g->fromPlayerId, "Player1") << c;
  }
  EXPECT_FLOAT_EQ(Hp(f, 1), 900);
  EXPECT_FLOAT_EQ(Hp(f, 2), 900);
  EXPECT_FLOAT_EQ(Hp(f, 3), 1000);
  // The thrower's own screen shows the health it predicts for a victim.
  {
    engine::AppScope scope(f.app(0));
    EXPECT_EQ(GameUI::Instance->Get()->damageText->text, "900 HP");
  }
  // The freeze runs on every client's copy of exactly the two zombies in range; only the
  // owners lose their movement and their push.
  for (int c = 0; c < 4; ++c) {
    for (int v = 1; v <= 3; ++v) {
      engine::AppScope scope(f.app(c));
      EXPECT_EQ(f.Copy(c, f.Nick(v))->GetComponent<PlayerBuff>()->buffProcess, v != 3)
          << "client " << c << " victim " << v;
    }
  }
  for (int v = 1; v <= 3; ++v) {
    engine::AppScope scope(f.app(v));
    EXPECT_EQ(Self(f, v).fpsController->enabled(), v == 3) << v;
    EXPECT_EQ(Self(f, v).playerKnockback->freeze, v != 3) << v;
  }
  const engine::Vector3 held = Self(f, 2).transform().position();
  f.m.sim.RunFor(1.0);
  EXPECT_NEAR(engine::math::Length(Self(f, 2).transform().position() - held), 0, 1e-3f);

  // When the buff's time is over everything is back, and the grenade is gone.
  f.m.sim.RunFor(4.0);
  for (int v = 1; v <= 2; ++v) {
    engine::AppScope scope(f.app(v));
    EXPECT_FALSE(Self(f, v).GetComponent<PlayerBuff>()->buffProcess) << v;
    EXPECT_TRUE(Self(f, v).fpsController->enabled()) << v;
    EXPECT_FALSE(Self(f, v).playerKnockback->freeze) << v;
  }
  EXPECT_EQ(Flying(f, 0), nullptr);
  EXPECT_FLOAT_EQ(Hp(f, 1), 900);  // still hurt once only
}

TEST(Grenade, HumansNeverSetItOffWhileFloorWallAndZombiesDo) {
  struct Case {
    const char* what;
    engine::Vector3 from, look;
    bool zombieAhead;
    float stopsNearX;  // where the grenade must stop, roughly
  };
  const Case cases[] = {
      {"floor", {20, 0.3f, -5}, {90, 0, 0}, false, 20},
      {"wall", {26, 1.5f, -5}, {0, 90, 0}, false, 29.5f},
      {"zombie", {20, 1.5f, -5}, {0, 90, 0}, true, 25.6f},
  };
  for (const Case& c : cases) {
    Yard y(3);
    Fight& f = y.f;
    ASSERT_TRUE(f.ok);
    // Player1 stands in the grenade's path; Player3 is a zombie 6 ahead or far away.
    f.Place(0, engine::Vector3(c.from.x + 1.2f, 1.08f, c.from.z));
    f.Place(2, c.zombieAhead ? c.from + engine::Vector3(6, -0.42f, 0)
                             : engine::Vector3(-20, 1.08f, 20));
    f.Place(1, engine::Vector3(-20, 1.08f, -20));
    f.m.sim.RunFor(0.6);
    Throw(f, "FireGrenade", c.from, c.look);
    f.m.sim.RunFor(0.6);
    Grenade* g = Flying(f, 0);
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_TRUE(g->exploded) << c.what;
    EXPECT_NEAR(g->transform().position().x, c.stopsNearX, 0.7f) << c.what;
    engine::AppScope scope(f.app(0));
    EXPECT_FLOAT_EQ(Self(f, 0).playerHealth->hp, 100) << c.what;
  }
}

// Thrown straight up, a grenade touches nothing for longer than its life time: it goes
// off up there when that time is over, on every client, and is gone as long again later.
TEST(Grenade, OneThatTouchesNothingGoesOffInTheAirAtTheEndOfItsLifeTime) {
  Yard y(2);
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  f.Place(1, engine::Vector3(-20, 1.08f, 20));
  Throw(f, "FireGrenade", engine::Vector3(20, 1.5f, -5), engine::Vector3(-90, 0, 0));
  f.m.sim.RunFor(0.2);
  Grenade* g = Flying(f, 0);
  ASSERT_NE(g, nullptr);
  const float lifeTime = g->lifeTime;
  f.m.sim.RunFor(lifeTime - 0.3);
  for (int c = 0; c < 2; ++c) {
    ASSERT_NE(Flying(f, c), nullptr) << c;
    EXPECT_FALSE(Flying(f, c)->exploded) << c << ": still on its way";
  }
  // The other client made its copy a network delay later.
  f.m.sim.RunFor(0.4);
  for (int c = 0; c < 2; ++c) {
    Grenade* up = Flying(f, c);
    ASSERT_NE(up, nullptr) << c;
    EXPECT_TRUE(up->exploded) << c;
    EXPECT_GT(up->transform().position().y, 10) << c << ": in the air";
  }
  f.m.sim.RunFor(lifeTime + 0.2);
  EXPECT_EQ(Flying(f, 0), nullptr);
  EXPECT_EQ(Flying(f, 1), nullptr);
}

TEST(Grenade, AFireBuffBurnsEveryHalfSecondFromTheStartUntilItsTimeIsOver) {
  Duel y;
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  Throw(f, "FireGrenade", engine::Vector3(22, 0.3f, 10), engine::Vector3(90, 0, 0));
  // On the zombie's own client the blast and the first tick come together; the ticks at
  // 0.5 and 1 s follow, and none after the buff's 3 s.
  ASSERT_TRUE(f.m.sim.RunUntil([&] { return Hp(f, 1) < 1000; }, 0.5));
  f.m.sim.RunFor(0.1);
  const float afterBlast = Hp(f, 1);
  EXPECT_FLOAT_EQ(afterBlast, 1000 - 100 - 5);
  f.m.sim.RunFor(1.1);
  EXPECT_FLOAT_EQ(Hp(f, 1), afterBlast - 2 * 5);
  f.m.sim.RunFor(2.5);
  const float burnt = Hp(f, 1);
  EXPECT_FLOAT_EQ(burnt, 1000 - 100 - 6 * 5);  // 3 s of ticks: 0, 0.5 ... 2.5
  f.m.sim.RunFor(1.0);
  EXPECT_FLOAT_EQ(Hp(f, 1), burnt);
  engine::AppScope scope(f.app(1));
  EXPECT_FALSE(Self(f, 1).GetComponent<PlayerBuff>()->buffProcess);
}

TEST(Grenade, ARespawnEndsAFreezeAtOnce) {
  Duel y;
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  Throw(f, "FreezeGrenade", engine::Vector3(22, 0.3f, 10), engine::Vector3(90, 0, 0));
  f.m.sim.RunFor(0.3);
  engine::AppScope scope(f.app(1));
  PlayerManager& z = Self(f, 1);
  ASSERT_TRUE(z.GetComponent<PlayerBuff>()->buffProcess);
  ASSERT_FALSE(z.fpsController->enabled());
  z.playerEvents->OnPlayerRespawnSendNetwork(PlayerType::Zombie, "Walker");
  EXPECT_FALSE(z.GetComponent<PlayerBuff>()->buffProcess);
  EXPECT_TRUE(z.fpsController->enabled());
  EXPECT_FALSE(z.playerKnockback->freeze);
}

TEST(Grenade, ABuffNameThatMatchesNothingStillDamagesAndStartsNothing) {
  Duel y;
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  engine::AppScope scope(f.app(1));
  const engine::Template* t = f.app(1).resources().LoadTemplate("FireGrenade");
  ASSERT_NE(t, nullptr);
  engine::GameObject* made =
      f.app(1).Instantiate(*t, engine::Vector3(21, 1, 10), engine::IdentityRotation());
  Grenade* g = made->GetComponent<Grenade>();
  g->buffName = "Lightning";
  g->fromPlayerId = "Player1";
  std::size_t lines = f.app(1).log().lines().size();
  g->Explode();
  EXPECT_FLOAT_EQ(Hp(f, 1), 900);
  EXPECT_FALSE(Self(f, 1).GetComponent<PlayerBuff>()->buffProcess);
  ASSERT_EQ(f.app(1).log().lines().size(), lines + 1);
  EXPECT_EQ(f.app(1).log().lines().back().text, "PlayerBuff: no buff 'Lightning' on 'Player2'");
}

TEST(Grenade, AThrowInAnotherPlayersNameIsRefusedWithOneLine) {
  Yard y(3);
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  // Player2 sends a throw in Player1's name: from Player1's object, then from its own.
  struct Case {
    const char* from;
    const char* name;
  };
  for (const Case& c : {Case{"Player1", "Player1"}, Case{"Player2", "Player1"}}) {
    {
      engine::AppScope scope(f.app(1));
      f.Copy(1, c.from)->playerWeaponManager->GetComponent<net::NetworkView>()->Call(
          "ThrowGrenadeRpc", net::RpcTarget::All, std::string("FireGrenade"),
          engine::Vector3(20, 1, 0), engine::Vector3(0), std::string(c.name));
    }
    std::size_t lines = f.app(2).log().lines().size();
    f.m.sim.RunFor(0.2);
    EXPECT_EQ(Flying(f, 2), nullptr) << c.from;
    ASSERT_EQ(f.app(2).log().lines().size(), lines + 1) << c.from;
    EXPECT_EQ(f.app(2).log().lines().back().text,
              "ThrowGrenadeRpc from Player1 refused: not sent by the player who throws");
  }
}

TEST(Grenade, AThrowWhosePoseIsNoNumberIsRefusedWithOneLine) {
  Yard y(2);
  Fight& f = y.f;
  ASSERT_TRUE(f.ok);
  engine::AppScope scope(f.app(1));
  PlayerManager* thrower = f.Copy(1, "Player1");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const engine::Vector3 bad[][2] = {{engine::Vector3(nan, 0, 0), engine::Vector3(0)},
                                    {engine::Vector3(20, 1, 0), engine::Vector3(0, nan, 0)}};
  for (const auto& pose : bad) {
    std::size_t lines = f.app(1).log().lines().size();
    thrower->playerWeaponManager->ThrowGrenadeRpc("FireGrenade", pose[0], pose[1], "Player1");
    ASSERT_EQ(f.app(1).log().lines().size(), lines + 1);
    EXPECT_EQ(f.app(1).log().lines().back().text,
              "ThrowGrenadeRpc from Player1 refused: its pose is no number");
    EXPECT_EQ(Flying(f, 1), nullptr);
  }
}

}  // namespace
}  // namespace hf::testing
