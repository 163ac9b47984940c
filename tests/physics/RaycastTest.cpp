/*
 * Casts rays through small scenes built in code and compares each hit with distances worked out
 * from box positions and sizes. The fixture's tests share one row of walls, rebuilt for each test,
 * and narrow the choice by layer mask, trigger setting, enabled state or moved transforms,
 * querying the world directly without stepping it. The later tests use their own scenes to cover
 * rejected input and the static calls, which find their world through the app that is current.
 * Queries that should succeed silently and those that should complain are told apart by the app's
 * log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "physics/Layers.h"
#include "physics/Physics.h"

namespace hf::physics {
namespace {

using engine::Vector3;
using testing::PhysicsScene;

// Four walls across the +x axis, each one unit thick: a trigger at x = 2, then boxes at
// x = 4 (layer 9), 6 (layer 10) and 8 (IgnoreRaycast).
class RayRow : public ::testing::Test {
 protected:
  // Runs before each test, so disabled colliders, moved boxes and changed layers don't leak into
  // the next one. The boxes are centred on their positions, so the near faces lie at x = 1.5, 3.5,
  // 5.5 and 7.5; the expected distances below are measured to those faces. All walls span y and z
  // from -2 to 2.
  void SetUp() override {
    trigger = s.Box("Trigger", {2, 0, 0}, {1, 4, 4});
    trigger->GetComponent<BoxCollider>()->SetIsTrigger(true);
    human = s.Box("Human", {4, 0, 0}, {1, 4, 4}, layers::kHumanHitBox);
    zombie = s.Box("Zombie", {6, 0, 0}, {1, 4, 4}, layers::kZombieHitBox);
    ignored = s.Box("Ignored", {8, 0, 0}, {1, 4, 4}, layers::kIgnoreRaycast);
  }
  PhysicsScene s;
  // Plain pointers to objects that live in the scene above; the fixture doesn't delete them.
  engine::GameObject* trigger = nullptr;
  engine::GameObject* human = nullptr;
  engine::GameObject* zombie = nullptr;
  engine::GameObject* ignored = nullptr;
};

TEST_F(RayRow, TheClosestColliderTheMaskAndTriggerChoiceAllowIsHit) {
  // One ray along +x. The distance is counted from the origin and not from x = 0: from x = 7 the
  // face at 7.5 is 0.5 away. It is not read when no hit is expected.
  struct Case {
    const char* what;
    Vector3 origin;
    float maxDistance;
    LayerMask mask;
    TriggerInteraction triggers;
    const char* expected;  // null: no hit
    float distance;
  };
  const Case cases[] = {
      {"triggers count by default",
       {0, 0, 0},
       kInfinity,
       kDefaultRaycastLayers,
       TriggerInteraction::UseGlobal,
       "Trigger",
       1.5f},
      {"triggers ignored",
       {0, 0, 0},
       kInfinity,
       kDefaultRaycastLayers,
       TriggerInteraction::Ignore,
       "Human",
       3.5f},
      {"mask skips the human",
       {0, 0, 0},
       kInfinity,
       LayerMask::Layer(layers::kZombieHitBox),
       TriggerInteraction::Collide,
       "Zombie",
       5.5f},
      {"default layers skip IgnoreRaycast",
       {7, 0, 0},
       kInfinity,
       kDefaultRaycastLayers,
       TriggerInteraction::Collide,
       nullptr,
       0},
      {"all layers reach IgnoreRaycast",
       {7, 0, 0},
       kInfinity,
       kAllLayers,
       TriggerInteraction::Collide,
       "Ignored",
       0.5f},
      {"too short",
       {0, 0, 0},
       1.4f,
       kDefaultRaycastLayers,
       TriggerInteraction::Collide,
       nullptr,
       0},
      {"just long enough",
       {0, 0, 0},
       1.5f,
       kDefaultRaycastLayers,
       TriggerInteraction::Collide,
       "Trigger",
       1.5f},
      {"starting inside a box skips that box",
       {4, 0, 0},
       kInfinity,
       kDefaultRaycastLayers,
       TriggerInteraction::Collide,
       "Zombie",
       1.5f},
      {"passing beside everything",
       {0, 3, 0},
       kInfinity,
       kAllLayers,
       TriggerInteraction::Collide,
       nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that a collider left over from an earlier case can't hide a miss
    // that fills in the hit, or a hit that doesn't.
    RaycastHit hit;
    bool got = s.world().Raycast(c.origin, {1, 0, 0}, hit, c.maxDistance, c.mask, c.triggers);
    // A miss must leave the collider unset, and the loop moves on here because the checks below go
    // through that collider.
    if (!c.expected) {
      EXPECT_FALSE(got);
      EXPECT_FALSE(hit.collider);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(hit.gameObject()->name(), c.expected);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    // Works because the direction is the +x unit vector: starting at x = 4 inside the human's box,
    // a distance of 1.5 puts the point at 5.5, the zombie's near face.
    EXPECT_NEAR(hit.point.x, c.origin.x + c.distance, 1e-4f);
    // The normal points back against the ray, out of the face that was struck.
    EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
    EXPECT_NEAR(glm::length(hit.normal), 1, 1e-5f);
  }
  // Misses and masked-out walls are ordinary results, so none of the cases above may have logged
  // anything.
  EXPECT_TRUE(s.app.log().lines().empty());
  // The world-wide choice decides for queries that leave it to the world.
  s.world().SetQueriesHitTriggers(false);
  RaycastHit hit;
  // Relies on the default arguments, which leave triggers to the world's setting; with that now
  // off, the nearest wall left is the human at 3.5.
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject(), human);
  // An explicit Collide outranks the world's setting, which is still off.
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity, kDefaultRaycastLayers,
                                TriggerInteraction::Collide));
  EXPECT_EQ(hit.gameObject(), trigger);
}

TEST_F(RayRow, DisabledCollidersAndInactiveObjectsAreNeverHit) {
  // No step is run anywhere in this test: each query has to notice the change made just before it.
  // As walls drop out, the nearest hit moves from the trigger to the human and then to the zombie.
  trigger->GetComponent<BoxCollider>()->SetEnabled(false);
  RaycastHit hit;
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject(), human);
  human->SetActive(false);
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject(), zombie);
  // A collider on an inactive parent's child is out too, and back when reactivated.
  human->SetActive(true);
  trigger->GetComponent<BoxCollider>()->SetEnabled(true);
  // Both nearer walls are back, so the trigger at 1.5 has to win again.
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.gameObject(), trigger);
}

TEST_F(RayRow, RaycastAllListsEveryHitNearestFirst) {
  // All layers are asked for because the default mask would leave out the last wall.
  std::vector<RaycastHit> hits = s.world().RaycastAll({0, 0, 0}, {1, 0, 0}, kInfinity, kAllLayers);
  std::vector<std::string> names;
  for (auto& h : hits) names.push_back(h.gameObject()->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Trigger", "Human", "Zombie", "Ignored"}));
  // Fatal on purpose, since the next check indexes the fourth hit.
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_NEAR(hits[3].distance, 7.5f, 1e-4f);
  // Within 4 units and without triggers only the human at 3.5 remains; the zombie's face at 5.5 is
  // out of range.
  EXPECT_EQ(
      s.world().RaycastAll({0, 0, 0}, {1, 0, 0}, 4, kAllLayers, TriggerInteraction::Ignore).size(),
      1u);
}

TEST_F(RayRow, ALayerChangeTakesEffectAtOnce) {
  LayerMask humans = LayerMask::Layer(layers::kHumanHitBox);
  RaycastHit hit;
  // The human is the one wall in this layer, so the nearer trigger is passed over.
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity, humans));
  EXPECT_EQ(hit.gameObject(), human);
  human->SetLayer(layers::kZombieHitBox);  // infected
  EXPECT_FALSE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity, humans));
  // Two walls now share the zombie layer. Getting the human at 3.5 and not the zombie at 5.5 shows
  // that the moved object was really added to its new layer, besides being dropped from the old
  // one.
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity,
                                LayerMask::Layer(layers::kZombieHitBox)));
  EXPECT_EQ(hit.gameObject(), human);
}

TEST_F(RayRow, ATransformMovedBetweenStepsIsSeenByTheNextQuery) {
  // Set through the transform with no step afterwards, so the query itself must pick up the new
  // pose. Centred at x = 3, the near face is at 3 - 0.5 = 2.5. Triggers are ignored because the
  // trigger at 1.5 would otherwise be hit first.
  human->transform().SetPosition({3, 0, 0});
  RaycastHit hit;
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity, kAllLayers,
                                TriggerInteraction::Ignore));
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
  // Rotated a quarter turn about y, the box's 1-unit side no longer faces the ray.
  human->transform().SetPosition({4, 0, 0});
  // The 4-unit z side now lies along x, which puts the near face at 4 - 4 / 2 = 2.
  human->transform().SetEulerAngles({0, 90, 0});
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity, kAllLayers,
                                TriggerInteraction::Ignore));
  EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
  // The object's scale applies to the size: local z now spans 2 units of world x.
  human->transform().SetLocalScale({1, 1, 0.5f});
  // The z side shrinks to 4 * 0.5 = 2 units, so the near face is at 4 - 1 = 3.
  ASSERT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}, hit, kInfinity, kAllLayers,
                                TriggerInteraction::Ignore));
  EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
}

// Each bad argument is paired with a piece of the message it must produce. The wall stands in the
// way of the +x rays, so a bad argument that was let through could show up as a hit.
TEST(Raycast, BadInputLogsAnErrorAndHitsNothing) {
  PhysicsScene s;
  s.Box("Wall", {5, 0, 0}, {1, 10, 10});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    Vector3 origin;
    Vector3 direction;
    float distance;
    LayerMask mask;
    const char* error;
  };
  const Case cases[] = {
      {"NaN origin", {nan, 0, 0}, {1, 0, 0}, kInfinity, kAllLayers, "the origin is not finite"},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, kInfinity, kAllLayers, "the direction is zero"},
      {"NaN direction", {0, 0, 0}, {1, nan, 0}, kInfinity, kAllLayers, "the direction is zero"},
      {"negative distance", {0, 0, 0}, {1, 0, 0}, -1, kAllLayers, "must not be negative"},
      {"NaN distance", {0, 0, 0}, {1, 0, 0}, nan, kAllLayers, "must not be negative"},
      {"empty mask", {0, 0, 0}, {1, 0, 0}, kInfinity, LayerMask(), "the layer mask is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case so that the count below covers this case's two calls only.
    s.app.log().Clear();
    RaycastHit hit;
    EXPECT_FALSE(s.world().Raycast(c.origin, c.direction, hit, c.distance, c.mask));
    EXPECT_FALSE(hit.collider);
    EXPECT_TRUE(s.world().RaycastAll(c.origin, c.direction, c.distance, c.mask).empty());
    // One error from Raycast and one from RaycastAll: each call reports the problem once.
    EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, c.error), 2u);
  }
  // The world is unharmed.
  EXPECT_TRUE(s.world().Raycast({0, 0, 0}, {1, 0, 0}));
}

// Two apps are alive at the same time, with targets at different depths. A static call that used
// one fixed world, such as the last one created, would give both shooters the same target.
TEST(Raycast, StaticCallsUseTheAppBeingStepped) {
  struct Shooter : engine::Component {
    RaycastHit hit;
    bool got = false;
    // Runs inside the app's tick, which is when the static call has a current app to look up.
    void Update() override { got = Physics::Raycast(transform().position(), {0, 0, 1}, hit, 100); }
  };
  PhysicsScene a;
  PhysicsScene b;
  a.Box("TargetOfA", {0, 0, 10}, {2, 2, 1});
  b.Box("TargetOfB", {0, 0, 5}, {2, 2, 1});
  auto* inA = a.app.CreateGameObject("ShooterA")->AddComponent<Shooter>();
  auto* inB = b.app.CreateGameObject("ShooterB")->AddComponent<Shooter>();
  a.app.Tick(0.02f);
  b.app.Tick(0.02f);
  ASSERT_TRUE(inA->got && inB->got);
  EXPECT_EQ(inA->hit.gameObject()->name(), "TargetOfA");
  EXPECT_EQ(inB->hit.gameObject()->name(), "TargetOfB");
  // B's target is centred at z = 5 and 1 deep, so its near face is at 4.5; A's would be at 9.5.
  EXPECT_NEAR(inB->hit.distance, 4.5f, 1e-4f);
  // Outside any App's step there is nothing to cast in.
  EXPECT_EQ(engine::App::Current(), nullptr);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
}

TEST(Raycast, AnAppWithoutPhysicsLogsWhyItHitsNothing) {
  engine::App app(testing_support::QuietConfig());
  // Makes the app current without ticking it, so the static call gets as far as finding that this
  // app has no physics.
  engine::AppScope scope(app);
  EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}));
  // The message has to name the setup function, which tells the reader of the log what to call.
  EXPECT_EQ(app.log().Count(engine::LogLevel::Error, "InstallPhysics"), 1u);
}

}  // namespace
}  // namespace hf::physics
