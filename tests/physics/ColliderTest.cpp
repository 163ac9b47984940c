/*
 * Checks that colliders enter the physics world only with usable sizes and transforms, and that
 * queries see a change without waiting for a step. A downward ray, HitFromAbove, is the usual
 * probe: the height it hits gives the top of the shape, which the tests compare with sums worked
 * out from size, centre and scale. Error counts in the app's log show that a bad collider is
 * reported once and not again on each step or query.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "PhysicsScene.h"

namespace hf::physics {
namespace {

using engine::GameObject;
using engine::Vector3;
using testing::PhysicsScene;

// One ray down the y axis onto the origin: whatever is there.
bool HitFromAbove(PhysicsScene& s, RaycastHit& hit, float x = 0) {
  // The ray starts at y = 10, so shapes must stay below that to be hit from outside.
  return s.world().Raycast({x, 10, 0}, {0, -1, 0}, hit);
}

TEST(Collider, BadSizesLogOnceAndStayOutUntilFixed) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    // Some cases spoil the collider after adding it, others the object beforehand, so both adding
    // and changing are covered.
    std::function<Collider*(GameObject&)> make;  // returns the collider, made bad
    std::function<void(Collider&)> fix;
    const char* error;
  };
  const Case cases[] = {
      {"zero box",
       [](GameObject& o) {
         auto* c = o.AddComponent<BoxCollider>();
         c->SetSize({0, 1, 1});
         return c;
       },
       [](Collider& c) {
         static_cast<BoxCollider&>(c).SetSize({1, 1, 1});
       },
       "BoxCollider on 'Thing': size (0, 1, 1) must be above zero on every axis"},
      {"NaN box",
       [&](GameObject& o) {
         auto* c = o.AddComponent<BoxCollider>();
         c->SetSize({1, nan, 1});
         return c;
       },
       [](Collider& c) {
         static_cast<BoxCollider&>(c).SetSize({1, 1, 1});
       },
       "size (1, nan, 1)"},
      {"negative sphere",
       [](GameObject& o) {
         auto* c = o.AddComponent<SphereCollider>();
         c->SetRadius(-1);
         return c;
       },
       [](Collider& c) { static_cast<SphereCollider&>(c).SetRadius(1); },
       "SphereCollider on 'Thing': radius -1 must be above zero"},
      {"capsule height",
       [](GameObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         c->SetHeight(-2);
         return c;
       },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).SetHeight(2); },
       "height -2 must not be negative"},
      {"capsule axis",
       [](GameObject& o) {
         auto* c = o.AddComponent<CapsuleCollider>();
         c->SetDirection(3);
         return c;
       },
       [](Collider& c) { static_cast<CapsuleCollider&>(c).SetDirection(1); },
       "direction 3 must be 0 (x), 1 (y) or 2 (z)"},
      {"NaN centre",
       [&](GameObject& o) {
         auto* c = o.AddComponent<SphereCollider>();
         c->SetCenter({nan, 0, 0});
         return c;
       },
       [](Collider& c) {
         c.SetCenter({0, 0, 0});
       },
       "center (nan, 0, 0) is not finite"},
      {"NaN position",
       [&](GameObject& o) {
         auto* c = o.AddComponent<BoxCollider>();
         o.transform().SetPosition({nan, 0, 0});
         return c;
       },
       [](Collider& c) {
         c.transform().SetPosition({0, 0, 0});
       },
       "BoxCollider on 'Thing': its transform is not finite"},
      {"flattened",
       [](GameObject& o) {
         // Flattened before the collider is added, so the very first attempt to take it in already
         // meets the zero scale.
         o.transform().SetLocalScale({1, 0, 1});
         return o.AddComponent<BoxCollider>();
       },
       [](Collider& c) {
         c.transform().SetLocalScale({1, 1, 1});
       },
       "the object's scale (1, 0, 1) leaves it no volume"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene for each case gives a new log, so the counts below belong to this case only.
    PhysicsScene s;
    GameObject* o = s.app.CreateGameObject("Thing");
    Collider* collider = c.make(*o);
    s.Steps(3);  // moved, stepped and queried meanwhile: still one error
    RaycastHit hit;
    EXPECT_FALSE(HitFromAbove(s, hit));
    EXPECT_TRUE(s.world().OverlapSphere({0, 0, 0}, 1).empty());
    EXPECT_FALSE(collider->inWorld());
    EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, c.error), 1u);
    // The count above matches the expected text; this one shows that no other error came with it.
    EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error), 1u);
    // No step follows the fix: the next ray must already find the collider.
    c.fix(*collider);
    EXPECT_TRUE(HitFromAbove(s, hit));
    EXPECT_EQ(hit.collider.Get(), collider);
    EXPECT_TRUE(collider->inWorld());
  }
}

TEST(Collider, ShapesFollowTheirTransformsAndSettingsAtOnce) {
  PhysicsScene s;
  GameObject* parent = s.app.CreateGameObject("Platform");
  // The block sits at its parent's origin, so until the centre is moved its top is the parent's
  // height plus half its own.
  GameObject* child = s.Box("Block", {0, 0, 0}, {1, 1, 1}, 0, &parent->transform());
  auto* box = child->GetComponent<BoxCollider>();
  RaycastHit hit;
  ASSERT_TRUE(HitFromAbove(s, hit));
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-4f);
  parent->transform().SetPosition({0, 2, 0});  // the child goes along
  ASSERT_TRUE(HitFromAbove(s, hit));
  EXPECT_NEAR(hit.point.y, 2.5f, 1e-4f);
  box->SetSize({1, 3, 1});
  ASSERT_TRUE(HitFromAbove(s, hit));
  // Half of the new height 3 is added to the parent's 2.
  EXPECT_NEAR(hit.point.y, 3.5f, 1e-4f);
  box->SetCenter({0, 1, 0});
  ASSERT_TRUE(HitFromAbove(s, hit));
  // The centre moves up by 1: 2 + 1 + 1.5.
  EXPECT_NEAR(hit.point.y, 4.5f, 1e-4f);
  parent->transform().SetLocalScale({1, 2, 1});  // scales the centre's offset and the size
  ASSERT_TRUE(HitFromAbove(s, hit));
  // Doubling y doubles the centre's offset to 2 and the half height to 3, while the parent's own
  // position stays at 2, giving 7.
  EXPECT_NEAR(hit.point.y, 2 + 2 * 1 + 3, 1e-4f);
  // The point is straight above, so the nearest spot is on the top face, at the same 7.
  EXPECT_EQ(box->ClosestPoint({0, 20, 0}), Vector3(0, 7, 0));
}

TEST(Collider, CapsulesLieAlongTheirDirection) {
  PhysicsScene s;
  GameObject* o = s.app.CreateGameObject("Log");
  auto* capsule = o->AddComponent<CapsuleCollider>();
  capsule->SetRadius(0.5f);
  // The height includes both round ends: the capsule reaches 2 either way along its axis, and its
  // straight part ends at 1.5.
  capsule->SetHeight(4);
  RaycastHit hit;
  for (int axis : {0, 1, 2}) {
    SCOPED_TRACE(axis);
    capsule->SetDirection(axis);
    // Down onto a point 1.5 along x: only a capsule lying along x is there, its top at 0.5.
    bool got = HitFromAbove(s, hit, 1.5f);
    // Lying along y or z it reaches only 0.5 in x, so the ray at 1.5 passes it by.
    EXPECT_EQ(got, axis == 0);
    if (got) {
      EXPECT_NEAR(hit.point.y, 0.5f, 3e-3f);
    }
    ASSERT_TRUE(HitFromAbove(s, hit));
    // Through the middle, an upright capsule is met at its tip, half of 4, and a lying one at its
    // radius.
    EXPECT_NEAR(hit.point.y, axis == 1 ? 2 : 0.5f, 3e-3f);
  }
}

TEST(Collider, WithoutPhysicsInstalledItSaysSo) {
  // A plain App, because the constructor of PhysicsScene would install physics.
  engine::App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("Crate");
  auto* box = o->AddComponent<BoxCollider>();
  o->AddComponent<Rigidbody>();
  EXPECT_FALSE(box->inWorld());
  // One error from the collider and one from the rigidbody; the next check picks out the
  // collider's by its name.
  EXPECT_EQ(app.log().Count(engine::LogLevel::Error, "InstallPhysics was not called"), 2u);
  EXPECT_EQ(app.log().Count(engine::LogLevel::Error, "BoxCollider on 'Crate'"), 1u);
  // A frame must still run with both components left outside any world.
  app.Tick(0.02f);
}

}  // namespace
}  // namespace hf::physics
