#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "physics/Layers.h"

namespace hf::physics {
namespace {

using engine::Vector3;
using testing::PhysicsScene;

std::vector<std::string> Names(const std::vector<Collider*>& colliders) {
  std::vector<std::string> out;
  for (Collider* c : colliders) out.push_back(c->gameObject().name());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(SphereCast, UnderACeilingGivesTheHeadroomFromTheFeet) {
  // A crouching player: the sphere starts at the bottom of its capsule, overlapping the
  // floor and the capsule itself, neither of which may count as the obstacle.
  PhysicsScene s;
  s.Floor(0);
  s.Box("Ceiling", {0, 2.5f, 0}, {10, 1, 10});  // underside at y = 2
  CharacterController* cc = s.Walker({0, 0, 0});
  cc->SetHeight(1.3f);
  cc->SetCenter({0, -0.3f, 0});
  Vector3 feet = cc->transform().position() + cc->center() - Vector3(0, cc->height() / 2, 0);
  EXPECT_NEAR(feet.y, 0.05f, 1e-5f);
  RaycastHit hit;
  ASSERT_TRUE(s.world().SphereCast(feet, cc->radius(), {0, 1, 0}, hit, 10));
  EXPECT_EQ(hit.gameObject()->name(), "Ceiling");
  EXPECT_NEAR(hit.distance, 2.0f - 0.05f - 0.5f, 2e-3f);
  EXPECT_NEAR(hit.point.y, 2.0f, 2e-3f);
  EXPECT_NEAR(hit.normal.y, -1, 1e-3f);
  // Without the ceiling nothing is in reach.
  s.app.Find("Ceiling")->SetActive(false);
  EXPECT_FALSE(s.world().SphereCast(feet, cc->radius(), {0, 1, 0}, hit, 10));
}

TEST(SphereCast, ReachesWhatARayWouldMissAndHonoursMasksAndBadInput) {
  PhysicsScene s;
  s.Box("Post", {0.8f, 0, 5}, {0.2f, 4, 0.2f}, layers::kZombieHitBox);  // 0.7 off the path
  RaycastHit hit;
  EXPECT_FALSE(s.world().Raycast({0, 0, 0}, {0, 0, 1}, hit, 10));
  ASSERT_TRUE(s.world().SphereCast({0, 0, 0}, 0.75f, {0, 0, 1}, hit, 10));
  EXPECT_EQ(hit.gameObject()->name(), "Post");
  EXPECT_NEAR(hit.point.x, 0.7f, 2e-3f);
  EXPECT_FALSE(s.world().SphereCast({0, 0, 0}, 0.75f, {0, 0, 1}, hit, 10,
                                    LayerMask::Layer(layers::kHumanHitBox)));
  EXPECT_FALSE(s.world().SphereCast({0, 0, 0}, 0.65f, {0, 0, 1}, hit, 10));
  s.app.log().Clear();
  EXPECT_FALSE(s.world().SphereCast({0, 0, 0}, 0, {0, 0, 1}, hit, 10));
  EXPECT_FALSE(s.world().SphereCast({0, 0, 0}, 0.75f, {0, 0, 0}, hit, 10));
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "Physics.SphereCast"), 2u);
}

TEST(OverlapSphere, FindsExactlyTheVolumesTheSphereMeets) {
  // Around the origin: a sphere, a box and a capsule, each with its nearest surface point
  // 3 units away, plus a trigger at 1 unit.
  PhysicsScene s;
  s.Sphere("Ball", {4, 0, 0}, 1);         // nearest point (3, 0, 0)
  s.Box("Crate", {0, 0, -4}, {2, 2, 2});  // nearest face z = -3
  engine::GameObject* pole = s.app.CreateGameObject("Pole");
  pole->transform().SetPosition({0, 4, 0});
  auto* capsule = pole->AddComponent<CapsuleCollider>();
  capsule->SetRadius(0.5f);
  capsule->SetHeight(3);  // lowest point y = 4 - 1.5 = 2.5
  capsule->SetDirection(1);
  capsule->SetCenter({0, 0.5f, 0});                                   // ... raised to 3
  engine::GameObject* zone = s.Box("Zone", {0, 0, 1.5f}, {1, 1, 1});  // nearest face z = 1
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);

  struct Case {
    float radius;
    TriggerInteraction triggers;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0.99f, TriggerInteraction::Collide, {}},
      {1.0f, TriggerInteraction::Collide, {"Zone"}},
      {1.0f, TriggerInteraction::Ignore, {}},
      {2.999f, TriggerInteraction::Ignore, {}},
      {3.0f, TriggerInteraction::Ignore, {"Ball", "Crate", "Pole"}},  // touching counts
      {3.0f, TriggerInteraction::UseGlobal, {"Ball", "Crate", "Pole", "Zone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radius);
    EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, c.radius, kAllLayers, c.triggers)),
              c.expected);
  }
  // Beside the crate's edge the faces are 1 away, the edge itself sqrt(2).
  Vector3 offEdge(2, 0, -2);
  EXPECT_TRUE(
      s.world().OverlapSphere(offEdge, 1.2f, kAllLayers, TriggerInteraction::Ignore).empty());
  EXPECT_EQ(Names(s.world().OverlapSphere(offEdge, std::sqrt(2.0f), kAllLayers,
                                          TriggerInteraction::Ignore)),
            (std::vector<std::string>{"Crate"}));
  // Masks select by layer, and a centre inside a volume finds it with any radius.
  s.app.Find("Ball")->SetLayer(layers::kZombieHitBox);
  EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, 5, LayerMask::Layer(layers::kZombieHitBox))),
            (std::vector<std::string>{"Ball"}));
  EXPECT_EQ(Names(s.world().OverlapSphere({4, 0, 0}, 0)), (std::vector<std::string>{"Ball"}));
  EXPECT_TRUE(s.app.log().lines().empty());
  EXPECT_TRUE(s.world().OverlapSphere({0, 0, 0}, -1).empty());
  EXPECT_TRUE(s.world().OverlapSphere({0, 0, 0}, 5, LayerMask()).empty());
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "Physics.OverlapSphere"), 2u);
}

}  // namespace
}  // namespace hf::physics
