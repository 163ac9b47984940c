// What the other clients see of a player: its skin, the third-person weapon in the skin's
// hand, and its shots replayed from the weapon stream with effects only.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "WeaponFixture.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/core/PlayerProperties.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerSkin.h"
#include "game/player/SkinData.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/NetworkWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/view/SerializeStream.h"
#include "physics/Layers.h"

namespace hf::testing {
namespace {

// Everything App i replayed of the other players, in order: "weapon:<name>" for a model
// change, "shot:<weapon>" for a replayed shot.
struct Replays {
  Replays(engine::App& app) {
    PlayerWeaponManager::OnReplayShotReport.Get(app) +=
        [this](const ReplayShotReport& r) { seen.push_back("shot:" + r.weapon); };
    PlayerWeaponManager::OnNetworkWeaponReport.Get(app) +=
        [this](const NetworkWeaponReport& r) { seen.push_back("weapon:" + r.weapon); };
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& s : seen) n += s.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
  std::vector<std::string> seen;
};

// Client i's copy of player `nick`, and its components.
PlayerWeaponManager& CopyWeapons(Fight& f, int i, const std::string& nick) {
  return *f.Copy(i, nick)->GetComponent<PlayerWeaponManager>();
}
PlayerSkin& CopySkin(Fight& f, int i, const std::string& nick) {
  return *f.Copy(i, nick)->GetComponent<PlayerSkin>();
}

std::string ShownModel(PlayerWeaponManager& w) {
  std::string shown;
  for (auto& m : w.networkWeapons) {
    if (m && m->gameObject().activeSelf())
      shown += (shown.empty() ? "" : ",") + m->gameObject().name();
  }
  return shown;
}

struct Armed : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(f.ok);
    f.Loadout(0, "Ak47", "Deagle");
    f.m.sim.RunFor(0.5);
    ASSERT_EQ(CopyWeapons(f, 1, f.Nick(0)).currentNetworkWeapon, "Ak47");
  }
  Fight f{2, "Survival"};
};

TEST_F(Armed, ShotsBetweenTwoWritesReplayOnceAndAChangeInTheSameWriteComesFirst) {
  Replays r(f.app(1));
  {
    engine::AppScope scope(f.app(0));
    for (int i = 0; i < 3; ++i) f.Shoot(0);
  }
  f.m.sim.RunFor(0.5);
  EXPECT_EQ(r.seen, std::vector<std::string>{"shot:Ak47"});

  r.seen.clear();
  f.Hold(0, "Deagle");
  f.Shoot(0);
  f.m.sim.RunFor(0.5);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"weapon:Deagle", "shot:Deagle"}));
  engine::AppScope scope(f.app(1));
  PlayerWeaponManager& copy = CopyWeapons(f, 1, f.Nick(0));
  EXPECT_EQ(ShownModel(copy), "Deagle");
  EXPECT_TRUE(copy.isMuzzleFlash);
  // The watcher only drew the shots: it sent nothing, damage least of all.
  EXPECT_TRUE(f.Sent(1, "TakeDamage").empty());
}

// The layers a replay tests: an enemy's shot may meet the local player's own body, a
// friend's may not.
TEST_F(Armed, OnlyAnEnemysReplayIncludesTheLocalPlayerLayer) {
  struct Case {
    PlayerType shooter, local;
    bool localLayer;
  };
  const Case cases[] = {{PlayerType::Zombie, PlayerType::Human, true},
                        {PlayerType::Human, PlayerType::Zombie, true},
                        {PlayerType::Human, PlayerType::Human, false},
                        {PlayerType::Zombie, PlayerType::Zombie, false}};
  engine::AppScope scope(f.app(1));
  PlayerWeaponManager& copy = CopyWeapons(f, 1, f.Nick(0));
  PlayerManager* local = f.m.Controller(1)->localPlayerManager.Get();
  const int layer = physics::NameToLayer("LocalPlayer");
  ASSERT_GE(layer, 0);
  for (const Case& c : cases) {
    copy.playerManager->playerType = c.shooter;
    local->playerType = c.local;
    physics::LayerMask mask = copy.ReplayMask();
    EXPECT_EQ(mask.Contains(layer), c.localLayer)
        << static_cast<int>(c.shooter) << " at " << static_cast<int>(c.local);
    physics::LayerMask side =
        c.shooter == PlayerType::Human ? copy.hitMaskHuman : copy.hitMaskZombie;
    EXPECT_EQ((mask & side), side);
  }
}

engine::ValueArray Write(PlayerWeaponManager& owner) {
  engine::ValueArray values;
  net::SerializeStream out(values);
  owner.OnSerializeNetworkView(out, {});
  return values;
}

// A write that cannot be right leaves the copy as it was, and is logged once per kind.
TEST_F(Armed, ABadWriteKeepsTheLastGoodStateAndIsLoggedOncePerKind) {
  engine::ValueArray good;
  {
    engine::AppScope scope(f.app(0));
    f.Weapons(0).syncFire = true;
    good = Write(f.Weapons(0));
  }
  ASSERT_EQ(good.size(), 5u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string kind;
    engine::ValueArray values;
  };
  std::vector<Case> cases;
  auto with = [&](std::size_t at, engine::Value v) {
    engine::ValueArray a = good;
    a[at] = std::move(v);
    return a;
  };
  cases.push_back({"malformed", with(0, engine::Value(7))});
  cases.push_back({"malformed", engine::ValueArray(good.begin(), good.begin() + 3)});
  cases.push_back({"malformed", with(4, engine::Value(std::string("yes")))});
  cases.push_back({"unknown weapon", with(0, engine::Value(std::string("Bazooka")))});
  cases.push_back({"out of range", with(2, engine::Value(engine::Vector3(nan, 0, 0)))});

  engine::AppScope scope(f.app(1));
  Replays r(f.app(1));
  PlayerWeaponManager& copy = CopyWeapons(f, 1, f.Nick(0));
  net::MessageInfo from;
  from.senderActor = f.m.sim.client(0).LocalPlayer().actorNumber;
  auto errors = [&](const std::string& kind) {
    const std::string expected =
        "weapon stream " + kind + " from actor " + std::to_string(from.senderActor);
    int n = 0;
    for (const auto& line : f.app(1).log().lines()) n += line.text.rfind(expected, 0) == 0 ? 1 : 0;
    return n;
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      net::SerializeStream in(c.values, nullptr);
      copy.OnSerializeNetworkView(in, from);
      EXPECT_EQ(copy.currentNetworkWeapon, "Ak47") << c.kind;
      EXPECT_EQ(ShownModel(copy), "Ak47") << c.kind;
    }
  }
  EXPECT_TRUE(r.seen.empty());
  for (const char* kind : {"malformed", "unknown weapon", "out of range"})
    EXPECT_EQ(errors(kind), 1) << kind;
}

// ---- Skins ----

std::vector<int> Layers(PlayerSkin& skin) {
  std::vector<int> layers;
  for (auto& h : skin.hitboxes[skin.currentSkin]) layers.push_back(h->gameObject().layer());
  return layers;
}

TEST(RemoteSkinTest, SkinsAreReusedAcrossInfectionAndRespawnAndFollowTheSide) {
  Fight f(2, "Infection");
  ASSERT_TRUE(f.ok);
  const std::string owner = f.Nick(1);
  std::string humanSkin, zombieSkin;
  {
    engine::AppScope scope(f.app(1));
    net::Player* me = &f.m.sim.client(1).LocalPlayer();
    humanSkin = PlayerProperties::GetHumanSkin(*me);
    zombieSkin = PlayerProperties::GetZombieSkin(*me);
  }
  engine::AppScope scope(f.app(0));
  PlayerSkin& skin = CopySkin(f, 0, owner);
  PlayerWeaponManager& weapons = CopyWeapons(f, 0, owner);
  ASSERT_EQ(skin.currentSkin, humanSkin);
  ASSERT_EQ(skin.skins.size(), 1u);
  SkinData* human = skin.skins[humanSkin].Get();
  auto humanLayers =
      std::vector<int>(skin.hitboxes[humanSkin].size(), physics::layers::kHumanHitBox);
  EXPECT_FALSE(humanLayers.empty());
  EXPECT_EQ(Layers(skin), humanLayers);
  // The weapon models hang in the human skin's hand.
  engine::Transform* root = weapons.networkWeaponRoot.Get();
  EXPECT_TRUE(root->gameObject().activeSelf());
  EXPECT_EQ(root->parent(), human->weaponRootHand.Get());
  PlayerSync* sync = f.Copy(0, owner)->playerSync.Get();
  EXPECT_EQ(sync->spineBone.Get(), human->spineRoot.Get());

  // A skin name no body has keeps the body shown, and says so once.
  for (int i = 0; i < 2; ++i) skin.ActiveSkin(PlayerType::Human, "NoSuchSkin");
  EXPECT_EQ(skin.currentSkin, humanSkin);
  EXPECT_TRUE(human->gameObject().activeSelf());
  int unknown = 0;
  for (const auto& line : f.app(0).log().lines())
    unknown += line.text.rfind("unknown skin from actor", 0) == 0 ? 1 : 0;
  EXPECT_EQ(unknown, 1);

  f.Copy(0, owner)->photonView()->Call("Infection", net::RpcTarget::All, std::string("game"));
  f.m.sim.RunFor(0.5);
  EXPECT_EQ(skin.currentSkin, zombieSkin);
  EXPECT_FALSE(human->gameObject().activeSelf());
  EXPECT_FALSE(root->gameObject().activeSelf()) << "a zombie shows no weapon";
  EXPECT_EQ(Layers(skin),
            std::vector<int>(skin.hitboxes[zombieSkin].size(), physics::layers::kZombieHitBox));
  SkinData* zombie = skin.skins[zombieSkin].Get();
  EXPECT_EQ(sync->spineBone.Get(), zombie->spineRoot.Get());

  {
    engine::AppScope own(f.app(1));
    f.m.Controller(1)->localPlayer->GetComponent<PlayerEvents>()->OnPlayerRespawnSendNetwork(
        PlayerType::Human, humanSkin);
  }
  f.m.sim.RunFor(0.5);
  engine::AppScope back(f.app(0));
  EXPECT_EQ(skin.skins.size(), 2u) << "no third instance";
  EXPECT_EQ(skin.skins[humanSkin].Get(), human);
  EXPECT_EQ(skin.skins[zombieSkin].Get(), zombie);
  EXPECT_TRUE(human->gameObject().activeSelf());
  EXPECT_FALSE(zombie->gameObject().activeSelf());
  EXPECT_EQ(Layers(skin), humanLayers);
  EXPECT_TRUE(root->gameObject().activeSelf());
  EXPECT_EQ(root->parent(), human->weaponRootHand.Get());

  // The owner's own copy never shows a skin.
  engine::AppScope own(f.app(1));
  PlayerSkin* mine = f.m.Controller(1)->localPlayer->GetComponent<PlayerSkin>();
  EXPECT_TRUE(mine->skins.empty());
  EXPECT_TRUE(mine->currentSkin.empty());
  EXPECT_TRUE(mine->gameObject().GetComponentsInChildren<HitBox>(true).empty());
}

}  // namespace
}  // namespace hf::testing
