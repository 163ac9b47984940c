// What the other clients see of a player: its skin, the third-person weapon in the skin's
// hand, and its shots replayed from the weapon stream with effects only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "WeaponFixture.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/match/GameManager.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerSkin.h"
#include "game/player/SkinData.h"
#include "game/player/SkinDatabase.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/NetworkWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/view/SerializeStream.h"
#include "physics/CharacterController.h"
#include "physics/Layers.h"

namespace hf::testing {
namespace {

// Everything App i replayed of the other players, in order: "weapon:<name>" for a model
// change, "shot:<weapon>" for a replayed shot.
struct Replays {
  Replays(engine::App& app) {
    // Both handlers hold this object's address, so it must stay where it was built while the App
    // can still report. A shot adds to both lists and a model change to seen alone, so the indexes
    // of the two lists do not match.
    PlayerWeaponManager::OnReplayShotReport.Get(app) += [this](const ReplayShotReport& r) {
      seen.push_back("shot:" + r.weapon);
      struck.push_back(r.struck);
    };
    PlayerWeaponManager::OnNetworkWeaponReport.Get(app) +=
        [this](const NetworkWeaponReport& r) { seen.push_back("weapon:" + r.weapon); };
  }
  std::vector<std::string> seen;
  std::vector<std::string> struck;  // per replayed shot: whom its ray met
};

// Client i's copy of player `nick`, and its components.
PlayerWeaponManager& CopyWeapons(Fight& f, int i, const std::string& nick) {
  // Dereferences without a check: client i must already have its copy of the player, which the
  // fixture's wait sees to.
  return *f.Copy(i, nick)->GetComponent<PlayerWeaponManager>();
}
PlayerSkin& CopySkin(Fight& f, int i, const std::string& nick) {
  return *f.Copy(i, nick)->GetComponent<PlayerSkin>();
}

// Joins the names of all active models, so two left on at once give "Ak47,Deagle" and fail a
// comparison with either name. No active model gives an empty string.
std::string ShownModel(PlayerWeaponManager& w) {
  std::string shown;
  for (auto& m : w.networkWeapons) {
    if (m && m->gameObject().activeSelf())
      shown += (shown.empty() ? "" : ",") + m->gameObject().name();
  }
  return shown;
}

// Player 0 carries two weapons, and the wait lets the stream bring the first to client 1. Since
// the copy already holds the Ak47 when a test begins, a recorder made there sees no leftover
// "weapon:Ak47".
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
    // No step runs between the three shots, so one write covers them all and the watcher gets a
    // single replay with a single sound.
    for (int i = 0; i < 3; ++i) f.Shoot(0);
  }
  f.m.sim.RunFor(0.5);
  EXPECT_EQ(r.seen, std::vector<std::string>{"shot:Ak47"});
  EXPECT_EQ(f.app(1).audio().Count("Ak47Fire"), 1u);

  r.seen.clear();
  // The switch and the shot reach the watcher together. The model has to change first, or the shot
  // would be replayed with the Ak47 still in hand.
  f.Hold(0, "Deagle");
  f.Shoot(0);
  f.m.sim.RunFor(0.5);
  EXPECT_EQ(r.seen, (std::vector<std::string>{"weapon:Deagle", "shot:Deagle"}));
  EXPECT_EQ(f.app(1).audio().Count("DeagleFire"), 1u);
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
  // A name without a layer gives a negative number, which would make the mask checks below
  // meaningless.
  ASSERT_GE(layer, 0);
  for (const Case& c : cases) {
    // The mask is worked out from both players' types at the time of the call, so setting the two
    // fields is enough and no infection has to be played out.
    copy.playerManager->playerType = c.shooter;
    local->playerType = c.local;
    physics::LayerMask mask = copy.ReplayMask();
    EXPECT_EQ(mask.Contains(layer), c.localLayer)
        << static_cast<int>(c.shooter) << " at " << static_cast<int>(c.local);
    physics::LayerMask side =
        c.shooter == PlayerType::Human ? copy.hitMaskHuman : copy.hitMaskZombie;
    // The shooter's side mask must be contained whole, while extra layers are allowed: with side
    // 0110 and mask 1110, the AND gives 0110 again and passes.
    EXPECT_EQ((mask & side), side);
  }
}

// A reload on the owner's client runs the copy's body reload, whose animation event
// plays the weapon's reload sound there.
TEST_F(Armed, AStreamedReloadPlaysTheBodysReload) {
  f.Shoot(0);
  {
    engine::AppScope scope(f.app(0));
    f.Weapons(0).Reload();
  }
  f.m.sim.RunFor(0.05);
  {
    // The owner's flag stands for the running reload of its hands (the owner's half
    // clears it the frame after the trigger; the stream carries whatever it holds).
    engine::AppScope scope(f.app(0));
    ASSERT_TRUE(f.Held(0)->Is_Reloading());
    f.Weapons(0).reload = true;
  }
  // Waits at most 2 s for the flag to cross the stream. The condition enters App 1's scope itself,
  // as none is held while the simulation steps.
  ASSERT_TRUE(f.m.sim.RunUntil(
      [&] {
        engine::AppScope scope(f.app(1));
        return CopyWeapons(f, 1, f.Nick(0)).networkReload;
      },
      2));
  // Gives the body's reload animation time to reach the event that plays the sound; the animator's
  // Reload flag must still be set then.
  f.m.sim.RunFor(0.5);
  engine::AppScope scope(f.app(1));
  EXPECT_TRUE(f.Copy(1, f.Nick(0))->animator->GetBool("Reload"));
  EXPECT_GE(f.app(1).audio().Count("Ak47Reload"), 1u);
}

// A real replayed ray from the copy's muzzle at the watcher's own body: an enemy's meets
// it and draws blood, a friend's passes through the layer it is not tested against.
TEST_F(Armed, AnEnemysReplayMeetsTheWatchersOwnBodyAndAFriendsDoesNot) {
  f.Place(1, engine::Vector3(18, 1.08f, 2));
  f.m.sim.RunFor(0.1);
  engine::AppScope scope(f.app(1));
  Replays r(f.app(1));
  PlayerWeaponManager& copy = CopyWeapons(f, 1, f.Nick(0));
  engine::Transform& me = f.m.Controller(1)->localPlayer->transform();
  struct Case {
    PlayerType shooter;
    bool struck;
  };
  for (const Case& c : {Case{PlayerType::Zombie, true}, Case{PlayerType::Human, false}}) {
    copy.playerManager->playerType = c.shooter;
    // The muzzle goes 2 units behind the watcher along z and is turned towards it, so the
    // direction is (0, 0, 2) and the ray runs straight into the body wherever the watcher stands.
    engine::Vector3 from = me.position() + engine::Vector3(0, 0, -2);
    copy.muzzle->SetPositionAndRotation(from, engine::math::LookRotation(me.position() - from));
    // Blood from the first case may still be in the scene, so each case compares with the count
    // taken just before its own shot.
    const int blood = f.Effects(1, "bloodParticle");
    r.seen.clear();
    r.struck.clear();
    // Both cases run with no step between them. Resetting the mark before each call keeps the
    // first replay from holding back the second.
    copy.networkLastFired = -1;
    copy.SyncFire();
    ASSERT_EQ(r.seen.size(), 1u);
    // An empty name means the ray met no player, which is what a friend's shot must report.
    EXPECT_EQ(r.struck.back(), c.struck ? f.Nick(1) : "") << static_cast<int>(c.shooter);
    EXPECT_EQ(f.Effects(1, "bloodParticle") > blood, c.struck) << static_cast<int>(c.shooter);
  }
  EXPECT_TRUE(f.Sent(1, "TakeDamage").empty());
  EXPECT_TRUE(f.Sent(1, "Infection").empty());
}

// Runs the owner's real serializer into an empty array, so the tests start from what the game
// itself would send. Call it inside the owner's App scope.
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
    // With the fire flag set, every bad write also carries a shot. If the copy applied even part
    // of one, a replay would show up in the recorder.
    f.Weapons(0).syncFire = true;
    good = Write(f.Weapons(0));
  }
  // The cases below rely on this layout: the weapon name at 0, a vector at 2 and a value that is
  // not a string at 4.
  ASSERT_EQ(good.size(), 5u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string kind;
    engine::ValueArray values;
  };
  std::vector<Case> cases;
  // Each case starts from a fresh copy of the good write and spoils one value, so a rejection can
  // be put down to that value alone.
  auto with = [&](std::size_t at, engine::Value v) {
    engine::ValueArray a = good;
    a[at] = std::move(v);
    return a;
  };
  cases.push_back({"malformed", with(0, engine::Value(7))});
  // Cut to the first three of five values: each one is right, but the write is too short.
  cases.push_back({"malformed", engine::ValueArray(good.begin(), good.begin() + 3)});
  cases.push_back({"malformed", with(4, engine::Value(std::string("yes")))});
  cases.push_back({"unknown weapon", with(0, engine::Value(std::string("Bazooka")))});
  // NaN has the right type, and it compares false with every limit, so a check written as "greater
  // than the limit" would let it through.
  cases.push_back({"out of range", with(2, engine::Value(engine::Vector3(nan, 0, 0)))});

  engine::AppScope scope(f.app(1));
  Replays r(f.app(1));
  PlayerWeaponManager& copy = CopyWeapons(f, 1, f.Nick(0));
  net::MessageInfo from;
  // The log line names the sending actor, so the message info must carry the owner's real number
  // for the search below to match.
  from.senderActor = f.m.sim.client(0).LocalPlayer().actorNumber;
  auto errors = [&](const std::string& kind) {
    const std::string expected =
        "weapon stream " + kind + " from actor " + std::to_string(from.senderActor);
    int n = 0;
    // Finding the text at position 0 makes this a prefix test, so the log line may carry more
    // detail after the actor.
    for (const auto& line : f.app(1).log().lines()) n += line.text.rfind(expected, 0) == 0 ? 1 : 0;
    return n;
  };
  // Two rounds of five cases make ten refused writes, six of them malformed, yet each kind may be
  // logged just once.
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

// A throw reaches every client: each creates its own grenade where the thrower's camera
// was, and only the other clients' copies of the thrower play the body's throw.
TEST(RemoteThrowTest, EveryClientMakesTheGrenadeAndOnlyTheWatchersAnimateTheBody) {
  // The game's assets with a grenade body to create.
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs side by side out of each other's folder, and the
  // removal clears what an earlier process with the same id left behind.
  fs::path dir = fs::temp_directory_path() / ("hf-throw-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(HF_ASSETS_DIR, dir, fs::copy_options::recursive);
  // The template is a bare object with a name and no components. Nothing moves it, so its place
  // can still be compared with the throw point after all the frames have run.
  std::ofstream(dir / "templates" / "FireGrenade.json")
      << R"({"kind": "template", "root": {"name": "FireGrenade"}})";
  {
    // The simulation lives in its own block so that it is gone before the asset folder it was
    // given is deleted.
    MatchSim m(2, {}, dir);
    ASSERT_TRUE(m.Enter(0, "Infection"));
    ASSERT_TRUE(m.Enter(1, "Infection"));
    m.sim.RunFor(0.5);
    const engine::Vector3 at(17, 2, 3), euler(10, 90, 0);
    {
      engine::AppScope scope(m.sim.app(0));
      m.Controller(0)->localPlayerManager->photonView()->Call(
          "ThrowGrenadeRpc", net::RpcTarget::All, std::string("FireGrenade"), at, euler,
          m.sim.app(0).label());
    }
    // The throw state passes, so it is looked for after every one of the 60 steps and remembered
    // once seen; a single look at the end could miss it.
    bool bodyThrew[2] = {false, false};
    for (int frame = 0; frame < 60; ++frame) {
      m.sim.Step();
      for (int i = 0; i < 2; ++i) {
        engine::AppScope scope(m.sim.app(i));
        NetworkObjectManager* registry = NetworkObjectManager::Instance();
        PlayerManager* thrower = registry->GetPlayer(m.sim.app(0).label());
        // Where the registry has no entry under the thrower's name, the client's own player is
        // watched instead. This lets the thrower's client be checked by the same loop.
        if (!thrower) thrower = m.Controller(i)->localPlayerManager.Get();
        bodyThrew[i] |= thrower->animator->GetCurrentAnimatorStateInfo(1).IsName("Fire");
      }
    }
    EXPECT_FALSE(bodyThrew[0]) << "the thrower's own client animates its hands instead";
    EXPECT_TRUE(bodyThrew[1]);
    for (int i = 0; i < 2; ++i) {
      engine::AppScope scope(m.sim.app(i));
      engine::GameObject* grenade = m.sim.app(i).Find("FireGrenade");
      ASSERT_NE(grenade, nullptr) << i;
      engine::Vector3 d = grenade->transform().position() - at;
      // This is the squared distance, so the grenade must stand within 0.001 units of the throw
      // point.
      EXPECT_LT(d.x * d.x + d.y * d.y + d.z * d.z, 1e-6f) << i;
      engine::Vector3 f = grenade->transform().forward();
      engine::Vector3 want = engine::math::Euler(euler) * engine::Vector3(0, 0, 1);
      // Both vectors have length 1, so the dot product is the cosine of the angle between them:
      // above 0.9999 means less than about 0.8 degrees apart.
      EXPECT_GT(f.x * want.x + f.y * want.y + f.z * want.z, 0.9999f) << i;
    }
  }
  fs::remove_all(dir);
}

// ---- Skins ----

std::vector<int> Layers(PlayerSkin& skin) {
  // Gives one layer per hit box of the current skin, so comparing with a vector filled with one
  // layer checks their number and every layer at once.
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

  {
    engine::AppScope ownerScope(f.app(1));  // only the owner turns itself by "game"
    f.Copy(1, owner)->photonView()->Call("Infection", net::RpcTarget::All, std::string("game"));
  }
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

// Whether a point lies in the capsule of `c` as placed now, `margin` inside its surface.
bool InCapsule(const physics::CharacterController& c, const engine::Vector3& p, float margin) {
  physics::ShapeGeometry g = c.WorldGeometry();
  physics::ShapePose pose = c.WorldPose();
  engine::Vector3 axis = pose.rotation * engine::Vector3(0, 1, 0);
  engine::Vector3 d = p - pose.position;
  // Clamping the distance along the axis gives the nearest point of the capsule's inner segment.
  // With half segment 0.6 and radius 0.4, the point (0.3, 0.8, 0) is clamped to 0.6 and lies 0.36
  // from it: inside. A margin of 0.1 makes that 0.46: outside.
  float along = std::clamp(glm::dot(d, axis), -g.halfSegment, g.halfSegment);
  return glm::length(d - axis * along) + margin <= g.radius + 1e-4f;
}

// The body a shooter aims at is the body that is drawn: every part of every skin inside
// the capsule of the posture, and the head where that posture's eyes are, standing and
// after the owner crouches.
TEST(RemoteSkinTest, EverySkinsHitBoxesLieWithinThePosturesCapsule) {
  Fight f(2, "Infection");
  ASSERT_TRUE(f.ok);
  const std::string owner = f.Nick(1);
  SkinDatabase* db = f.m.Controller(0)->skinDatabase;
  ASSERT_TRUE(db && !db->playerSkins.empty() && !db->zombieSkins.empty());
  struct Posture {
    const char* name;
    int state;
    // Standing, the capsule spans -1 to 1 around the player's origin. Crouching, it spans -0.95 to
    // 0.35, so the top drops by 0.65 while the bottom hardly moves.
    float height, centre;  // the owner's capsule in this posture
  } postures[] = {{"standing", 0, 2.0f, 0.0f}, {"crouching", 1, 1.3f, -0.3f}};
  for (const Posture& posture : postures) {
    {
      engine::AppScope own(f.app(1));
      f.m.Controller(1)->localPlayer->GetComponent<FPSController>()->state = posture.state;
    }
    // The state is set on the owner alone, so the copy's body takes the posture only once the
    // stream has brought the flag.
    ASSERT_TRUE(f.m.sim.RunUntil(
        [&] { return f.Copy(0, owner)->playerSync->crouchNetwork == (posture.state == 1); }, 2))
        << posture.name;
    engine::AppScope scope(f.app(0));
    PlayerManager* copy = f.Copy(0, owner);
    auto* capsule = copy->GetComponent<physics::CharacterController>();
    FPSController* fps = copy->GetComponent<FPSController>();
    ASSERT_TRUE(capsule && fps);
    // The copy's capsule is given the owner's size by hand, so the hit boxes are measured against
    // the posture's known numbers.
    capsule->SetHeight(posture.height);
    capsule->SetCenter(engine::Vector3(0, posture.centre, 0));
    const float eyes = posture.state == 1 ? fps->crouchHeight : fps->normalHeight;
    const engine::Vector3 eye = copy->transform().position() + engine::Vector3(0, eyes, 0);
    PlayerSkin& skin = *copy->GetComponent<PlayerSkin>();
    struct Side {
      PlayerType type;
      const std::vector<const engine::Template*>& skins;
    };
    for (const Side& side :
         {Side{PlayerType::Human, db->playerSkins}, Side{PlayerType::Zombie, db->zombieSkins}}) {
      for (const engine::Template* t : side.skins) {
        // Any skin can be put on directly, whatever side the player is on. The check after it
        // matters because an unknown name leaves the former body shown, and that one would then be
        // measured instead.
        skin.ActiveSkin(side.type, t->name);
        ASSERT_EQ(skin.currentSkin, t->name);
        std::set<std::string> parts;
        for (auto& box : skin.hitboxes[t->name]) {
          const std::string where =
              std::string(posture.name) + " " + t->name + "/" + box->gameObject().name();
          parts.insert(box->gameObject().name());
          auto* collider = box->GetComponent<physics::Collider>();
          ASSERT_NE(collider, nullptr) << where;
          physics::ShapeGeometry g = collider->WorldGeometry();
          physics::ShapePose pose = collider->WorldPose();
          if (g.kind == physics::ShapeGeometry::Kind::Sphere) {
            // With the sphere's radius as the margin, the whole sphere must fit, not just its
            // centre.
            EXPECT_TRUE(InCapsule(*capsule, pose.position, g.radius)) << where;
          } else {
            ASSERT_EQ(g.kind, physics::ShapeGeometry::Kind::Box) << where;
            for (int corner = 0; corner < 8; ++corner) {
              // The three low bits of the index choose the signs: corner 5 is binary 101 and gives
              // (1, -1, 1). A capsule is convex, so a box with all eight corners inside lies
              // inside completely.
              engine::Vector3 c((corner & 1) ? 1 : -1, (corner & 2) ? 1 : -1,
                                (corner & 4) ? 1 : -1);
              EXPECT_TRUE(
                  InCapsule(*capsule, pose.position + pose.rotation * (c * g.halfExtents), 0))
                  << where << " corner " << corner;
            }
          }
          if (box->gameObject().name() == "Head") {
            // The closest point to a point within a collider is that point itself, so equality
            // means the eyes are inside the head.
            EXPECT_EQ(collider->ClosestPoint(eye), eye) << where << " holds the eyes";
          }
        }
        // A set drops repeated names, so a skin may have several boxes of one name, but a missing
        // or unexpected part fails.
        EXPECT_EQ(parts, (std::set<std::string>{"Head", "Torso", "Legs"})) << t->name;
      }
    }
  }
}

}  // namespace
}  // namespace hf::testing
