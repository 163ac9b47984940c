// Another player as a client sees it: the owner's movement flags, camera and pitch reach
// the copy through the player's one view stream, and the copy replays them (jump for one
// interval, the crouch hit box on a change only, the look resting while dead). Streams
// that cannot be right leave the copy as it was, with one warning per sender and kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "MatchFixture.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/hud/StatsBar.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/netsync/PlayerAnimationSync.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/StreamFaults.h"
#include "game/netsync/V_LookSync.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "net/client/RoomClient.h"
#include "physics/BoxCollider.h"
#include "physics/LayerMask.h"
#include "physics/Layers.h"
#include "physics/Physics.h"

namespace hf::testing {
namespace {

using engine::Quaternion;
using engine::Value;
using engine::ValueArray;
using engine::Vector2;
using engine::Vector3;

// App 0 owns a player; App 1 holds its copy. The owner's controller and mouse look are
// switched off so the test sets what the owner streams.
struct RemoteRoom {
  RemoteRoom() : sim(HudOptions(2)) {
    ok = EnterHudMatch(sim, 0) && EnterHudMatch(sim, 1);
    if (!ok) return;
    {
      engine::AppScope scope(sim.app(0));
      ok = sim.client(0).Instantiate("MyPlayer", {0, 0, 0}, engine::IdentityRotation()) != nullptr;
    }
    ok = ok && sim.RunUntil([&] { return Own() && Copy(); }, 5);
    if (!ok) return;
    engine::AppScope scope(sim.app(0));
    Own()->GetComponent<FPSController>()->SetEnabled(false);
    Own()->GetComponent<MouseLookCustom>()->SetEnabled(false);
  }
  engine::GameObject* Own() { return sim.app(0).Find("Player1"); }
  engine::GameObject* Copy() { return sim.app(1).Find("Player1"); }
  FPSController& Mover() { return *Own()->GetComponent<FPSController>(); }
  engine::Transform& OwnCamera() { return sim.app(0).Find("Player1/PlayerCamera")->transform(); }
  engine::Transform& CopyCamera() {
    return Copy()->GetComponent<PlayerManager>()->playerCamera->transform();
  }
  PlayerSync& CopySync() { return *Copy()->GetComponent<PlayerSync>(); }
  // A stand-in spine bone on the copy, half a metre up, so the spine can be watched.
  engine::Transform& CopySpine() {
    engine::AppScope scope(sim.app(1));
    engine::Transform& spine =
        sim.app(1).CreateGameObject("Spine", &Copy()->transform())->transform();
    spine.SetLocalPosition({0, 0.5f, 0});
    CopySync().SetSpineBone(&spine);
    return spine;
  }
  // Runs until App 1 has read `n` more streams of the player.
  void Streams(int n) {
    for (int i = 0; i < n; ++i) {
      std::uint64_t seen = sim.client(1).stats().streamPacketsReceived;
      sim.RunUntil([&] { return sim.client(1).stats().streamPacketsReceived > seen; }, 1);
    }
  }

  net::SimHarness sim;
  bool ok = false;
};

// From the sine and the cosine together: acos of a float dot product alone cannot tell
// a vector from itself (one ulp under 1 reads as 0.02 degrees).
float Angle(const Vector3& a, const Vector3& b) {
  return glm::degrees(std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)));
}

TEST(RemotePlayer, AJumpIsStreamedTrueInExactlyOneWrite) {
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  engine::AppScope scope(room.sim.app(0));
  auto* sync = room.Own()->GetComponent<PlayerSync>();
  // The lighter sync beside it (not streamed by the template's view; written by hand).
  auto* light = room.Own()->AddComponent<PlayerAnimationSync>();
  room.sim.RunFor(0.05);
  net::MessageInfo info;
  auto write = [&](net::StreamObserver& o, std::size_t at) {
    ValueArray values;
    net::SerializeStream s(values);
    o.OnSerializeNetworkView(s, info);
    bool flag = false;
    EXPECT_TRUE(engine::ValueCodec<bool>::From(values.at(at), flag));
    return flag;
  };
  FPSController& mover = room.Mover();
  sync->SyncJump();
  EXPECT_TRUE(write(*sync, 1));
  EXPECT_FALSE(write(*sync, 1));
  EXPECT_FALSE(write(*sync, 1));
  // The lighter sync is told of the same jump, once.
  EXPECT_TRUE(write(*light, 2));
  EXPECT_FALSE(write(*light, 2));
  // Its walk is any horizontal velocity (in the air too); prone is not crouching.
  struct Case {
    Vector3 velocity;
    int state;
    bool walk, crouch;
  };
  const std::vector<Case> cases = {{{0, -3, 0}, 0, false, false},
                                   {{2, 5, 0}, 0, true, false},
                                   {{0, 0, -1}, 1, true, true},
                                   {{0, 0, 0}, 2, false, false}};
  for (const Case& c : cases) {
    mover.moveDirection = c.velocity;
    mover.state = c.state;
    EXPECT_EQ(write(*light, 0), c.walk) << c.state;
    EXPECT_EQ(write(*light, 1), c.crouch) << c.state;
  }
}

// On a real map: the owner's jump button makes the copy on the other client jump for
// one stream interval.
TEST(RemotePlayer, TheOwnersJumpReachesTheCopyForOneInterval) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0) && m.Enter(1));
  std::string name = m.Controller(0)->localPlayer->name();
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.sim.app(1).Find(name) != nullptr; }, 5));
  m.sim.RunFor(1);  // on the ground
  PlayerSync& copy = *m.sim.app(1).Find(name)->GetComponent<PlayerSync>();
  ASSERT_FALSE(copy.jumpNetwork);
  int trueReads = 0;
  std::uint64_t reads = m.sim.client(1).stats().streamPacketsReceived;
  m.sim.app(0).input().SetButton("Jump", true);
  m.sim.RunFor(0.05);
  m.sim.app(0).input().SetButton("Jump", false);
  for (int frame = 0; frame < 50; ++frame) {
    m.sim.RunFor(0.02);
    std::uint64_t now = m.sim.client(1).stats().streamPacketsReceived;
    if (now != reads && copy.jumpNetwork) ++trueReads;
    reads = now;
  }
  EXPECT_EQ(trueReads, 1);
  EXPECT_FALSE(copy.jumpNetwork);
}

TEST(RemotePlayer, TheCrouchHitBoxAndNameBarChangeOnlyWhenTheFlagChanges) {
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  room.Streams(2);
  auto* box = room.Copy()->GetComponent<PlayerManager>()->boxCollider.Get();
  auto* bar = room.Copy()->GetComponent<PlayerManager>()->statsBar.Get();
  ASSERT_TRUE(box && bar);
  EXPECT_FLOAT_EQ(box->size().y, 2.0f);
  float standing = bar->yOffset;
  std::vector<RemoteBodyReport> reports;
  PlayerSync::OnRemoteBodyReport.Get(room.sim.app(1)) +=
      [&](const RemoteBodyReport& r) { reports.push_back(r); };

  room.Mover().state = 1;
  ASSERT_TRUE(room.sim.RunUntil([&] { return room.CopySync().crouchNetwork; }, 1));
  EXPECT_FLOAT_EQ(box->size().y, 1.3f);
  EXPECT_FLOAT_EQ(box->center().y, -0.3f);
  EXPECT_FLOAT_EQ(bar->yOffset, bar->yOffsetCrouch);
  EXPECT_NE(bar->yOffset, standing);

  // Later reads that say "crouching" again touch neither.
  {
    engine::AppScope scope(room.sim.app(1));
    box->SetSize(Vector3(0.8f, 1.7f, 0.8f));
  }
  bar->yOffset = 123;
  room.Streams(3);
  EXPECT_FLOAT_EQ(box->size().y, 1.7f);
  EXPECT_FLOAT_EQ(bar->yOffset, 123);

  room.Mover().state = 0;
  ASSERT_TRUE(room.sim.RunUntil([&] { return !room.CopySync().crouchNetwork; }, 1));
  EXPECT_FLOAT_EQ(box->size().y, 2.0f);
  EXPECT_FLOAT_EQ(bar->yOffset, bar->yOffsetStand);
  // The watching client's event log hears of each change once.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].player, "Player1");
  EXPECT_TRUE(reports[0].crouch);
  EXPECT_FALSE(reports[1].crouch);
  EXPECT_FALSE(reports[1].dead);
}

TEST(RemotePlayer, ADeadCopysLookRestsUntilTheRespawn) {
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  // A stand-in spine bone and look point, so the spine and body yaw can be watched.
  engine::Transform* spine = &room.CopySpine();
  ASSERT_TRUE(room.CopySync().lookPoint);
  auto turnOwner = [&](float yaw, float pitch) {
    engine::AppScope scope(room.sim.app(0));
    room.OwnCamera().SetRotation(engine::math::Euler(pitch, yaw, 0));
  };
  auto follows = [&](float yaw, float pitch) {
    Vector3 want = engine::math::Euler(pitch, yaw, 0) * Vector3(0, 0, 1);
    return Angle(room.CopyCamera().forward(), want) < 2.0f;
  };
  turnOwner(90, -10);
  ASSERT_TRUE(room.sim.RunUntil([&] { return follows(90, -10); }, 3));
  room.sim.RunFor(1);
  // The body turns to the look's heading; the spine aims at the look point.
  EXPECT_LT(Angle(room.Copy()->transform().forward(), {1, 0, 0}), 3.0f);
  Vector3 toLook = room.CopySync().lookPoint->position() - spine->position();
  EXPECT_LT(Angle(spine->forward(), toLook), 1.0f);

  engine::Quaternion bodyAtDeath, spineAtDeath, cameraAtDeath;
  {
    engine::AppScope scope(room.sim.app(1));
    room.Copy()->GetComponent<PlayerEvents>()->OnPlayerDeath.Invoke("Killer");
    bodyAtDeath = room.Copy()->transform().rotation();
    spineAtDeath = spine->rotation();
    cameraAtDeath = room.CopyCamera().rotation();
  }
  turnOwner(-90, 20);
  room.sim.RunFor(1);
  EXPECT_TRUE(room.CopySync().death);
  EXPECT_LT(Angle(room.CopyCamera().forward(), cameraAtDeath * Vector3(0, 0, 1)), 0.01f);
  EXPECT_LT(Angle(room.Copy()->transform().forward(), bodyAtDeath * Vector3(0, 0, 1)), 0.01f);
  EXPECT_LT(Angle(spine->forward(), spineAtDeath * Vector3(0, 0, 1)), 0.01f);

  {
    engine::AppScope scope(room.sim.app(1));
    room.Copy()->GetComponent<PlayerEvents>()->OnPlayerRespawn.Invoke(PlayerType::Human, "");
  }
  EXPECT_TRUE(room.sim.RunUntil([&] { return follows(-90, 20); }, 3));
  room.sim.RunFor(1);
  EXPECT_LT(Angle(room.Copy()->transform().forward(), {-1, 0, 0}), 3.0f);
}

// A copy that has settled on its look skips the look pass while nothing it reads has
// changed; whatever else turns its camera, body or spine, or moves its look point, brings
// it back.
TEST(RemotePlayer, ASettledCopyTakesUpItsLookAgainAfterAnythingElseMovesIt) {
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  engine::Transform* spine = &room.CopySpine();
  {
    engine::AppScope scope(room.sim.app(0));
    room.OwnCamera().SetRotation(engine::math::Euler(-10, 90, 0));
  }
  engine::Transform& look = *room.CopySync().lookPoint;
  auto aimed = [&] {
    Vector3 want = engine::math::Euler(-10, 90, 0) * Vector3(0, 0, 1);
    return Angle(room.CopyCamera().forward(), want) < 0.5f &&
           Angle(room.Copy()->transform().forward(), {1, 0, 0}) < 1.0f &&
           Angle(spine->forward(), look.position() - spine->position()) < 0.5f;
  };
  ASSERT_TRUE(room.sim.RunUntil(aimed, 5));
  room.sim.RunFor(4);  // settled: the turns have come to rest to the last bit

  struct Case {
    const char* what;
    std::function<void()> disturb;
  };
  const Quaternion away = engine::math::Euler(0, -120, 0);
  const std::vector<Case> cases = {
      {"spine", [&] { spine->SetLocalRotation(away); }},
      {"body", [&] { room.Copy()->transform().SetRotation(away); }},
      {"camera", [&] { room.CopyCamera().SetLocalRotation(away); }},
  };
  for (const Case& c : cases) {
    {
      engine::AppScope scope(room.sim.app(1));
      c.disturb();
    }
    EXPECT_TRUE(room.sim.RunUntil(aimed, 3)) << c.what;
    room.sim.RunFor(4);
  }
  // The look point moved for good: the spine aims at where it is now.
  {
    engine::AppScope scope(room.sim.app(1));
    look.SetLocalPosition({0, 2, 10});
  }
  EXPECT_TRUE(room.sim.RunUntil(
      [&] { return Angle(spine->forward(), look.position() - spine->position()) < 0.5f; }, 3));
}

TEST(RemotePlayer, PitchIsSentRelativeToTheBodysRestingLean) {
  struct Case {
    float x;
    float sent;
  };
  const std::vector<Case> cases = {{350, -30}, {10, -10}, {270, -110}, {90, 70}, {0, -20}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(V_LookSync::EncodePitch(c.x), c.sent) << c.x;

  // Through the owner's own stream and into the copy.
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  {
    engine::AppScope scope(room.sim.app(0));
    room.OwnCamera().SetRotation(engine::math::Euler(350, 0, 0));
  }
  auto* look = room.Copy()->GetComponent<V_LookSync>();
  ASSERT_NE(look, nullptr);
  EXPECT_TRUE(
      room.sim.RunUntil([&] { return std::fabs(look->v_look_angel_network + 30) < 0.01f; }, 1));
  room.sim.RunFor(1);
  EXPECT_NEAR(look->v_look_angel_lerp, -30, 0.1f);

  // One pass over a chain of two bones turns each by half the angle about the right axis.
  engine::AppScope scope(room.sim.app(1));
  engine::Transform* a =
      &room.sim.app(1).CreateGameObject("A", &room.Copy()->transform())->transform();
  engine::Transform* b = &room.sim.app(1).CreateGameObject("B", a)->transform();
  look->upperBodyChain = {a, b};
  look->v_look_angel_lerp = -30;
  look->LUpdate_VLookAngle();
  Vector3 right = room.Copy()->transform().right();
  EXPECT_LT(
      Angle(a->forward(), engine::math::AngleAxis(-15, right) * room.Copy()->transform().forward()),
      0.01f);
  EXPECT_LT(
      Angle(b->forward(), engine::math::AngleAxis(-30, right) * room.Copy()->transform().forward()),
      0.01f);
}

TEST(RemotePlayer, OnlyTheOwnersOwnBodyIsOnTheLocalPlayerLayer) {
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  EXPECT_EQ(room.Own()->layer(), physics::layers::kLocalPlayer);
  EXPECT_NE(room.Copy()->layer(), physics::layers::kLocalPlayer);
  // A ray that includes "LocalPlayer" strikes the owner's body on its own client; one
  // without it passes through; on the other client the copy is never struck through it.
  struct Case {
    int app;
    physics::LayerMask mask;
    bool hits;
  };
  const physics::LayerMask local = physics::LayerMask::GetMask({"LocalPlayer"});
  const physics::LayerMask sides = physics::LayerMask::GetMask({"HumanHitBox", "ZombieHitBox"});
  const std::vector<Case> cases = {{0, sides | local, true}, {0, sides, false}, {1, local, false}};
  for (const Case& c : cases) {
    engine::App& app = room.sim.app(c.app);
    engine::AppScope scope(app);
    engine::GameObject* body = app.Find("Player1");
    Vector3 at = body->transform().position();
    physics::RaycastHit hit;
    bool struck = physics::Physics::Raycast(at + Vector3(0, 0, 5), {0, 0, -1}, hit, 10, c.mask) &&
                  &hit.collider->gameObject() == body;
    EXPECT_EQ(struck, c.hits) << "app " << c.app << " mask " << c.mask.value;
  }
}

TEST(RemotePlayer, BadStreamsLeaveTheCopyAsItWasAndAreReportedOncePerSenderAndKind) {
  RemoteRoom room;
  ASSERT_TRUE(room.ok);
  room.Streams(2);
  engine::App& app = room.sim.app(1);
  engine::AppScope scope(app);
  PlayerSync& sync = room.CopySync();
  auto* look = room.Copy()->GetComponent<V_LookSync>();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Quaternion good = engine::math::Euler(0, 45, 0);
  ValueArray fine = {Value(true),  Value(false), Value(true),
                     Value(false), Value(good),  Value(Vector2(0.5f, 0))};
  struct Case {
    const char* what;
    net::StreamObserver* reader;
    ValueArray values;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"too few", &sync, ValueArray{Value(true), Value(true)}, "player stream malformed"},
      {"a string for a flag", &sync,
       ValueArray{Value(std::string("x")), Value(false), Value(true), Value(false), Value(good),
                  Value(Vector2(0))},
       "player stream malformed"},
      {"a NaN rotation", &sync,
       ValueArray{Value(true), Value(false), Value(true), Value(false),
                  Value(Quaternion(nan, 0, 0, 0)), Value(Vector2(0))},
       "player stream out of range"},
      {"a zero rotation", &sync,
       ValueArray{Value(true), Value(false), Value(true), Value(false),
                  Value(Quaternion(0, 0, 0, 0)), Value(Vector2(0))},
       "player stream out of range"},
      {"a huge joystick", &sync,
       ValueArray{Value(true), Value(false), Value(true), Value(false), Value(good),
                  Value(Vector2(1e30f, 0))},
       "player stream out of range"},
      {"no look angle", look, {}, "look stream malformed"},
      {"a NaN look angle", look, {Value(nan)}, "look stream out of range"},
      {"a huge look angle", look, {Value(1e30f)}, "look stream out of range"},
  };
  net::MessageInfo from7;
  from7.senderActor = 7;
  for (const Case& c : cases) {
    // A good stream first, then the bad one three times over.
    {
      net::SerializeStream s(fine, nullptr);
      sync.OnSerializeNetworkView(s, from7);
      ValueArray pitch = {Value(-30.0f)};
      net::SerializeStream p(pitch, nullptr);
      look->OnSerializeNetworkView(p, from7);
    }
    for (int i = 0; i < 3; ++i) {
      net::SerializeStream s(c.values, nullptr);
      c.reader->OnSerializeNetworkView(s, from7);
    }
    EXPECT_TRUE(sync.walkNetwork && !sync.jumpNetwork && sync.groundedNetwork) << c.what;
    ASSERT_TRUE(sync.cameraRotationNetwork) << c.what;
    EXPECT_EQ(*sync.cameraRotationNetwork, good) << c.what;
    EXPECT_EQ(sync.animatorMove, Vector2(0.5f, 0)) << c.what;
    EXPECT_FLOAT_EQ(look->v_look_angel_network, -30) << c.what;
    EXPECT_EQ(app.log().Count(engine::LogLevel::Warning, std::string(c.kind) + " from actor 7"), 1u)
        << c.what;
  }
  // Another sender of the same fault gets its own line; frames go on.
  net::MessageInfo from8;
  from8.senderActor = 8;
  ValueArray none;
  net::SerializeStream s(none, nullptr);
  look->OnSerializeNetworkView(s, from8);
  EXPECT_EQ(app.log().Count(engine::LogLevel::Warning, "look stream malformed from actor 8"), 1u);
  EXPECT_TRUE(StreamFaults::Reported(app, 8, "look stream malformed"));
  EXPECT_FALSE(StreamFaults::Reported(app, 8, "player stream malformed"));
  room.sim.RunFor(0.5);
  EXPECT_EQ(ErrorLines(app), "");
}

}  // namespace
}  // namespace hf::testing
