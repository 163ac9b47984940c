/*
 * Drives a CharacterController through small scenes and checks where it stops, which sides its
 * moves report and whether it is grounded. With AddWalker, a Walk component calls Move once a
 * frame, and Steps runs frames of 0.02 s, so 50 frames are one second and the expected distances
 * are speed times time. Tests that take a bare controller call Move themselves, so no gravity is
 * added. HitLog and Pusher sit on the controller's own object to receive its hits. Expected
 * resting places keep kSkin between the capsule and the surface.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "engine/math/MathUtil.h"
#include "physics/ControllerColliderHit.h"

namespace hf::physics {
namespace {

using engine::GameObject;
using engine::Vector3;
using testing::PhysicsScene;

constexpr float kSkin = 0.08f;  // the controller's default skin width

// Walks its controller each frame the way a first-person controller does: a horizontal
// speed, gravity, and a small push down while grounded that keeps it on slopes and steps.
class Walk : public engine::Component {
 public:
  Vector3 speed{0};
  // Vertical speed, negative downwards. It builds up over the frames in the air and is reset only
  // while grounded.
  float fall = 0;
  int groundedFrames = 0;
  CollisionFlags last = kCollisionNone;

  void Update() override {
    auto* cc = GetComponent<CharacterController>();
    float dt = app().clock().deltaTime();
    // This reads the result of the previous frame's Move. With dt 0.02 a grounded frame ends up at
    // -4.5 - 0.48 = -4.98, a push of about 0.1 down, which is more than the 0.08 skin and so
    // reaches the floor again.
    if (cc->isGrounded()) fall = -4.5f;
    fall -= 24 * dt;
    last = cc->Move((speed + Vector3(0, fall, 0)) * dt);
    // Asked again after Move, so the count is of moves that ended on the ground.
    if (cc->isGrounded()) ++groundedFrames;
  }
};

// Records the controller hits of each frame.
class HitLog : public engine::Component {
 public:
  // Grows over all frames until a test clears it.
  std::vector<ControllerColliderHit> hits;
  void OnControllerColliderHit(const ControllerColliderHit& hit) override { hits.push_back(hit); }
};

struct Walker {
  CharacterController* cc;
  Walk* walk;
  // The default capsule is 2 high and centred on the object, so its bottom is 1 below the
  // position. The crouching test changes height and centre together and keeps this true.
  float feet() const { return cc->transform().position().y - 1; }
  float x() const { return cc->transform().position().x; }
};

Walker AddWalker(PhysicsScene& s, const Vector3& feet, const Vector3& speed = Vector3(0)) {
  CharacterController* cc = s.Walker(feet);
  // Walk looks up the controller on its own object each frame, so both must share one GameObject.
  Walk* walk = cc->gameObject().AddComponent<Walk>();
  walk->speed = speed;
  return {cc, walk};
}

TEST(CharacterController, StandsOnTheFloorASkinAboveIt) {
  PhysicsScene s;
  s.Floor(0);
  Walker w = AddWalker(s, {0, 0.3f, 0});
  s.Steps(50);
  EXPECT_TRUE(w.cc->isGrounded());
  EXPECT_EQ(w.walk->last, kCollidedBelow);
  EXPECT_NEAR(w.feet(), kSkin, 0.01f);
  EXPECT_NEAR(glm::length(w.cc->velocity()), 0, 0.05f);
  // The ground ray of a player starts inside its own capsule and finds the floor.
  RaycastHit hit;
  // The floor is 1.08 below the capsule's centre, well within the 2.1 reach.
  ASSERT_TRUE(s.world().Raycast(w.cc->transform().position(), {0, -1, 0}, hit, 2.1f));
  EXPECT_EQ(hit.gameObject()->name(), "Floor");
  EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
}

TEST(CharacterController, WalksOnFlatGroundGroundedThroughout) {
  PhysicsScene s;
  s.Floor(0);
  Walker w = AddWalker(s, {0, kSkin, 0}, {3, 0, 4});
  // One frame to settle: the first Move has no earlier ground contact to build on, so the count
  // starts after it.
  s.Steps(1);
  w.walk->groundedFrames = 0;
  s.Steps(50);
  EXPECT_EQ(w.walk->groundedFrames, 50);
  EXPECT_EQ(w.walk->last, kCollidedBelow);  // nothing at the sides
  Vector3 p = w.cc->transform().position();
  // 51 frames have run, the settling one included: 51 * 0.02 = 1.02 s.
  EXPECT_NEAR(p.x, 3 * 1.02f, 0.05f);
  EXPECT_NEAR(p.z, 4 * 1.02f, 0.05f);
  EXPECT_NEAR(w.feet(), kSkin, 0.01f);
  EXPECT_NEAR(w.cc->velocity().x, 3, 0.05f);
  EXPECT_NEAR(w.cc->velocity().z, 4, 0.05f);
}

TEST(CharacterController, ClimbsStepsUpToTheStepOffsetOnly) {
  struct Case {
    float height;
    bool climbs;
  };
  // 0.29 and 0.35 lie close on either side of the 0.3 step offset.
  for (Case c : {Case{0.1f, true}, Case{0.25f, true}, Case{0.29f, true}, Case{0.35f, false},
                 Case{0.45f, false}, Case{1.0f, false}}) {
    SCOPED_TRACE(c.height);
    PhysicsScene s;
    s.Floor(0);
    s.Box("Step", {4, c.height / 2, 0}, {4, c.height, 4});  // front face at x = 2
    Walker w = AddWalker(s, {0, kSkin, 0}, {3, 0, 0});
    ASSERT_NEAR(w.cc->stepOffset(), 0.3f, 1e-6f);
    // 1.5 s at speed 3 is 4.5 units, enough to be on top of the step, which reaches from x = 2 to
    // 6, without walking off its far end.
    s.Steps(75);
    if (c.climbs) {
      EXPECT_GT(w.x(), 3.5f);
      EXPECT_NEAR(w.feet(), c.height + kSkin, 0.01f);
      EXPECT_TRUE(w.cc->isGrounded());
    } else {
      // Stopped where its lower half meets the step's edge (or face, for a tall one).
      EXPECT_GT(w.x(), 2 - 0.5f - kSkin - 0.01f);
      // A range, since the height decides what is touched. A tall face stops the axis at 2 - 0.58
      // = 1.42. The edge of the 0.35 step is 0.23 below the centre of the lower cap, so the same
      // 0.58 is used up at sqrt(0.58^2 - 0.23^2) = 0.53 across, near x = 1.47.
      EXPECT_LT(w.x(), 2 - 0.5f);
      EXPECT_NEAR(w.feet(), kSkin, 0.01f);
      EXPECT_EQ(w.walk->last, kCollidedBelow | kCollidedSides);
    }
  }
}

TEST(CharacterController, StopsAtAWallAndSlidesAlongIt) {
  PhysicsScene s;
  s.Floor(0);
  s.Box("Wall", {3, 2, 0}, {1, 4, 40});  // face at x = 2.5
  Walker w = AddWalker(s, {0, kSkin, 0}, {3, 0, 0});
  // Free walking would cover 3.6 units in this time, so the wall at 2.5 is surely reached.
  s.Steps(60);
  EXPECT_NEAR(w.x(), 2.5f - 0.5f - kSkin, 0.01f);
  EXPECT_EQ(w.walk->last, kCollidedBelow | kCollidedSides);
  // Pushing into it at 45 degrees keeps the part of the motion along the wall.
  w.walk->speed = {3, 0, 3};
  float z0 = w.cc->transform().position().z;
  s.Steps(50);
  EXPECT_NEAR(w.x(), 2.5f - 0.5f - kSkin, 0.01f);
  EXPECT_NEAR(w.cc->transform().position().z - z0, 3, 0.05f);
  EXPECT_NEAR(w.cc->velocity().z, 3, 0.05f);
  // The velocity is that of the motion achieved, not the one asked for: x is still being pushed at
  // 3.
  EXPECT_NEAR(w.cc->velocity().x, 0, 0.01f);
}

TEST(CharacterController, WalksUpSlopesWithinItsLimitOnly) {
  struct Case {
    float degrees;
    bool climbs;
  };
  for (Case c : {Case{20, true}, Case{40, true}, Case{50, false}, Case{70, false}}) {
    SCOPED_TRACE(c.degrees);
    PhysicsScene s;
    s.Floor(0);
    // A ramp whose surface rises from the floor at x = 2 towards +x.
    float a = c.degrees * engine::math::kDeg2Rad;
    // The ramp's surface normal. Going half the thickness back along it from (2, 0, 0) puts the
    // box's centre where the top face passes through that point.
    Vector3 up(-std::sin(a), std::cos(a), 0);
    GameObject* ramp = s.Box("Ramp", Vector3(2, 0, 0) - up * 0.5f, {20, 1, 10});
    // The turn is about the box's centre, which is already placed for it, so the surface still
    // meets the floor at x = 2.
    ramp->transform().SetEulerAngles({0, 0, c.degrees});
    Walker w = AddWalker(s, {0, kSkin, 0}, {3, 0, 0});
    s.Steps(100);  // two seconds: six units of walking
    if (c.climbs) {
      float along = w.x() - 2;
      EXPECT_GT(along, 1.5f);
      // A capsule on a slope rests on its uphill side, a little above the ground below its axis.
      float clearance = (0.5f + kSkin) / std::cos(a) - 0.5f;
      // The centre of the lower cap is 0.58 from the surface measured along the normal, hence 0.58
      // / cos(a) measured straight up, and the feet are 0.5 below that centre. At 40 degrees: 0.58
      // / 0.766 - 0.5 = 0.26.
      EXPECT_NEAR(w.feet(), along * std::tan(a) + clearance, 0.02f);
      EXPECT_TRUE(w.cc->isGrounded());
    } else {
      EXPECT_LT(w.feet(), 0.35f);  // never higher than a step
      EXPECT_LT(w.x(), 2.0f);
    }
  }
}

TEST(CharacterController, FallsAndLandsOnTheGround) {
  PhysicsScene s;
  s.Floor(0);
  Walker w = AddWalker(s, {0, 5, 0});
  int landedAt = -1;
  // Stepped one frame at a time to catch the first landing. Until then every move must touch
  // nothing, and the limit of 60 frames ends the loop if it never lands.
  for (int frame = 0; frame < 60 && landedAt < 0; ++frame) {
    s.Steps(1);
    if (w.cc->isGrounded())
      landedAt = frame;
    else
      EXPECT_EQ(w.walk->last, kCollisionNone);
  }
  // Five units under 24 units/s^2 take about 0.65 s.
  ASSERT_GE(landedAt, 0);
  // Walk adds 0.48 to the speed each frame, so n moves fall 0.0048 * n * (n + 1). The 4.92 units
  // down to the skin are passed on move 32, frame 31, or 0.62 s against the exact 0.645.
  EXPECT_NEAR(landedAt * 0.02f, std::sqrt(2 * 5 / 24.0f), 0.05f);
  EXPECT_NEAR(w.feet(), kSkin, 0.01f);
  s.Steps(5);
  EXPECT_NEAR(w.feet(), kSkin, 0.01f);
}

TEST(CharacterController, HitsTheCeilingWhenJumpingIntoIt) {
  PhysicsScene s;
  s.Floor(0);
  s.Box("Ceiling", {0, 3, 0}, {10, 1, 10});  // underside at 2.5
  CharacterController* cc = s.Walker({0, kSkin, 0});
  // The head starts at 2.08, so only about 0.34 of the 1 unit asked for is free.
  EXPECT_EQ(cc->Move({0, 1, 0}), kCollidedAbove);
  EXPECT_NEAR(cc->transform().position().y + 1, 2.5f - kSkin, 0.01f);
}

// Moves its object by a fixed velocity every frame, before the walker moves.
class Conveyor : public engine::Component {
 public:
  Vector3 velocity{0};
  void Update() override {
    transform().SetPosition(transform().position() + velocity * app().clock().deltaTime());
  }
};

TEST(CharacterController, RidesAMovingPlatformItIsParentedTo) {
  struct Case {
    const char* what;
    Vector3 velocity;
  };
  for (Case c : {Case{"sideways", {2, 0, 1}}, Case{"up", {0, 1, 0}}, Case{"down", {0, -0.5f, 0}}}) {
    SCOPED_TRACE(c.what);
    PhysicsScene s;
    GameObject* platform = s.Box("Platform", {0, 1.9f, 0}, {4, 0.2f, 4});  // top at 2
    // Its velocity stays zero until the walker has settled and been parented, so the measured ride
    // starts from rest on the platform.
    platform->AddComponent<Conveyor>();
    Walker w = AddWalker(s, {0, 2 + kSkin, 0});
    s.Steps(5);
    ASSERT_TRUE(w.cc->isGrounded());
    w.cc->transform().SetParent(&platform->transform());
    platform->GetComponent<Conveyor>()->velocity = c.velocity;
    Vector3 before = w.cc->transform().position();
    // 50 frames are one second, so the distance moved equals the velocity, number for number.
    s.Steps(50);
    Vector3 moved = w.cc->transform().position() - before;
    EXPECT_NEAR(moved.x, c.velocity.x, 0.02f);
    EXPECT_NEAR(moved.y, c.velocity.y, 0.02f);
    EXPECT_NEAR(moved.z, c.velocity.z, 0.02f);
    EXPECT_TRUE(w.cc->isGrounded());
    EXPECT_NEAR(w.feet() - (platform->transform().position().y + 0.1f), kSkin, 0.01f);
  }
}

TEST(CharacterController, ReportsEachTouchedColliderOncePerMove) {
  PhysicsScene s;
  s.Floor(0);
  s.Box("Wall", {3, 2, 0}, {1, 4, 40});
  Walker w = AddWalker(s, {0, kSkin, 0}, {3, 0, 2});
  auto* log = w.cc->gameObject().AddComponent<HitLog>();
  // The wall stops the axis at 1.92, which speed 3 reaches in 0.64 s, or 32 frames.
  s.Steps(40);  // at the wall by now
  log->hits.clear();
  s.Steps(1);
  ASSERT_EQ(log->hits.size(), 2u);
  std::vector<std::string> names;
  for (auto& h : log->hits) {
    EXPECT_EQ(h.controller.Get(), w.cc);
    names.push_back(h.gameObject()->name());
    if (h.gameObject()->name() == "Wall") {
      EXPECT_NEAR(h.normal.x, -1, 1e-3f);
      EXPECT_NEAR(h.point.x, 2.5f, 1e-3f);
      // The sideways and the downward part of a move report their own directions: (3, 0, 2) /
      // sqrt(13) here, with no fall mixed in, and straight down for the floor.
      EXPECT_NEAR(h.moveDirection.x, 3 / std::sqrt(13.0f), 1e-3f);  // the walking direction
      EXPECT_NEAR(h.moveDirection.y, 0, 1e-6f);
    } else {
      EXPECT_NEAR(h.normal.y, 1, 1e-3f);
      EXPECT_NEAR(h.moveDirection.y, -1, 1e-6f);
      EXPECT_NEAR(h.point.y, 0, 1e-3f);
    }
    EXPECT_GE(h.moveLength, 0);
  }
  // Sorted because the order of the reports is not part of what is checked.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Floor", "Wall"}));
}

// Pushes light loose bodies it walks into by adding to their velocity.
class Pusher : public engine::Component {
 public:
  void OnControllerColliderHit(const ControllerColliderHit& hit) override {
    Rigidbody* body = hit.rigidbody();
    // Colliders without a body, such as the floor, end here, as do kinematic and heavy bodies.
    if (!body || body->isKinematic() || body->mass() >= 10) return;
    // Added on every hit, so lasting contact keeps speeding the body up. Dropping y keeps a body
    // that is stood on from being driven down.
    body->SetVelocity(body->velocity() +
                      Vector3(hit.moveDirection.x, 0, hit.moveDirection.z) * 5.0f);
  }
};

TEST(CharacterController, PushesLightBodiesThroughItsHits) {
  struct Case {
    float mass;
    bool kinematic;
    bool moves;
  };
  // One case is pushed; the others each fail one condition of Pusher, the mass or the kinematic
  // flag.
  for (Case c : {Case{2, false, true}, Case{20, false, false}, Case{2, true, false}}) {
    SCOPED_TRACE(c.mass);
    PhysicsScene s;
    s.Floor(0);
    GameObject* crate = s.Box("Crate", {2, 0.5f, 0}, {1, 1, 1});
    auto* body = crate->AddComponent<Rigidbody>();
    body->SetMass(c.mass);
    body->SetIsKinematic(c.kinematic);
    Walker w = AddWalker(s, {0, kSkin, 0}, {2, 0, 0});
    w.cc->gameObject().AddComponent<Pusher>();
    s.Steps(60);
    float crateX = crate->transform().position().x;
    if (c.moves) {
      EXPECT_GT(crateX, 2.5f);
    } else {
      // The controller alone must not shift a body it presses against, even a dynamic one.
      EXPECT_NEAR(crateX, 2, 0.01f);
      EXPECT_NEAR(w.x(), 1.5f - 0.5f - kSkin, 0.02f);  // blocked by the crate
    }
  }
}

TEST(CharacterController, CrouchingLowersItUnderABarThatStopsItStanding) {
  PhysicsScene s;
  s.Floor(0);
  s.Box("Bar", {3, 2.1f, 0}, {1, 1, 10});  // underside at 1.6
  Walker standing = AddWalker(s, {0, kSkin, 0}, {3, 0, 0});
  s.Steps(60);
  EXPECT_NEAR(standing.x(), 2.5f - 0.5f - kSkin, 0.02f);
  standing.cc->SetHeight(1.3f);
  // The capsule now spans -0.35 - 0.65 = -1 to -0.35 + 0.65 = 0.3 around the position, so its top
  // is at 1.38, below the bar's 1.6. Standing, it was at 2.08.
  standing.cc->SetCenter({0, -0.35f, 0});  // the feet stay where they were
  s.Steps(60);
  EXPECT_GT(standing.x(), 4);
  EXPECT_TRUE(standing.cc->isGrounded());
}

TEST(CharacterController, WorksItselfOutOfAnOverlap) {
  PhysicsScene s;
  s.Floor(0);
  s.Box("Wall", {0.7f, 2, 0}, {1, 4, 4});  // face at x = 0.2, inside the capsule by 0.3
  CharacterController* cc = s.Walker({0, kSkin, 0});
  // The move is straight down, so the shift in x comes only from resolving the overlap.
  cc->Move({0, -0.1f, 0});
  EXPECT_NEAR(cc->transform().position().x, 0.2f - 0.5f - kSkin, 0.01f);
  EXPECT_TRUE(cc->isGrounded());
}

TEST(CharacterController, LeavesTheWorldWhenDisabled) {
  PhysicsScene s;
  s.Floor(0);
  Walker w = AddWalker(s, {0, kSkin, 0});
  s.Steps(2);
  RaycastHit hit;
  // At height 1 the ray passes above the floor, so the walker is all it can meet.
  ASSERT_TRUE(s.world().Raycast({-5, 1, 0}, {1, 0, 0}, hit));
  EXPECT_EQ(hit.collider.Get(), w.cc);
  w.walk->SetEnabled(false);
  w.cc->SetEnabled(false);
  EXPECT_FALSE(s.world().Raycast({-5, 1, 0}, {1, 0, 0}, hit));
  // Cleared so that the count below covers the Move on the disabled controller alone.
  s.app.log().Clear();
  Vector3 before = w.cc->transform().position();
  EXPECT_EQ(w.cc->Move({1, 0, 0}), kCollisionNone);
  EXPECT_EQ(w.cc->transform().position(), before);
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "not in the physics world"), 1u);
  w.cc->SetEnabled(true);
  EXPECT_TRUE(s.world().Raycast({-5, 1, 0}, {1, 0, 0}, hit));
}

TEST(CharacterController, BadMotionOrSettingsLogAndDoNotMove) {
  PhysicsScene s;
  s.Floor(0);
  CharacterController* cc = s.Walker({0, kSkin, 0});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Vector3 before = cc->transform().position();
  EXPECT_EQ(cc->Move({nan, 0, 0}), kCollisionNone);
  EXPECT_EQ(cc->Move({0, std::numeric_limits<float>::infinity(), 0}), kCollisionNone);
  EXPECT_EQ(cc->transform().position(), before);
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "is not finite; it does not move"), 2u);
  // A bad setting takes the controller out of the world at once, and a good one puts it back, both
  // without a frame in between.
  cc->SetRadius(0);
  EXPECT_FALSE(cc->inWorld());
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "radius 0 must be above zero"), 1u);
  EXPECT_EQ(cc->Move({1, 0, 0}), kCollisionNone);
  cc->SetRadius(0.5f);
  EXPECT_TRUE(cc->inWorld());
  EXPECT_EQ(cc->Move({0, -0.1f, 0}), kCollidedBelow);
}

}  // namespace
}  // namespace hf::physics
