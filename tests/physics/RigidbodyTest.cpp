/*
 * Steps small scenes and checks where bodies end up, how fast they move and whether they sleep.
 * Most tests build a box or sphere, attach a body with the helper below, run a fixed number of
 * steps and compare the transform with a position worked out by hand. Expected values rest on a
 * step of 0.02 s, so 50 steps are one second, and on gravity of 9.81 downwards. Later tests change
 * things between steps, through the transform or the body, and check that the next steps take it
 * up.
 */
#include <gtest/gtest.h>

#include <limits>

#include "PhysicsScene.h"
#include "engine/math/MathUtil.h"

namespace hf::physics {
namespace {

using engine::GameObject;
using engine::Vector3;
using testing::PhysicsScene;

// Attaches a dynamic body to an object that has none yet; a second body on one object is refused.
// The collider must already be there or be added by the caller.
Rigidbody* Drop(GameObject* o, float mass = 1) {
  auto* body = o->AddComponent<Rigidbody>();
  body->SetMass(mass);
  return body;
}

TEST(Rigidbody, ADroppedBodyComesToRestOnTheFloor) {
  struct Case {
    const char* what;
    bool sphere;
    // Height of the centre above a floor at y = 0: half the box's side, or the sphere's radius.
    float restHeight;
  };
  for (Case c : {Case{"box", false, 0.5f}, Case{"sphere", true, 0.4f}}) {
    SCOPED_TRACE(c.what);
    PhysicsScene s;
    s.Floor(0);
    GameObject* o =
        c.sphere ? s.Sphere("Thing", {0, 3, 0}, 0.4f) : s.Box("Thing", {0, 3, 0}, {1, 1, 1});
    o->transform().SetEulerAngles({8, 0, 5});  // lands on an edge and tips over
    Rigidbody* body = Drop(o);
    // Half a second of free fall, about 1.2 units, so the object is still in the air and moving at
    // nearly 4.9 downwards.
    s.Steps(25);
    EXPECT_LT(o->transform().position().y, 2.5f);  // falling under the default gravity
    EXPECT_LT(body->velocity().y, -2);
    s.Steps(275);
    EXPECT_NEAR(o->transform().position().y, c.restHeight, 0.02f);
    EXPECT_NEAR(glm::length(body->velocity()), 0, 0.02f);
    EXPECT_NEAR(glm::length(body->angularVelocity()), 0, 0.05f);
    if (!c.sphere) {
      // Flat on a face: its up axis is one of the world axes again.
      Vector3 up = o->transform().up();
      // The box may tip onto a different face, so its up axis can end as (1, 0, 0) just as well as
      // (0, 1, 0); both give 1. Balanced on an edge at 45 degrees it would give about 0.71.
      float aligned = std::max({std::fabs(up.x), std::fabs(up.y), std::fabs(up.z)});
      EXPECT_NEAR(aligned, 1, 1e-3f);
    }
    // Queries see the body where it came to rest.
    RaycastHit hit;
    ASSERT_TRUE(s.world().Raycast({0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), o);
    EXPECT_EQ(hit.rigidbody(), body);
    // The ray comes from above and meets the top, twice the centre's height: 1.0 for the box and
    // 0.8 for the sphere.
    EXPECT_NEAR(hit.point.y, c.restHeight * 2, 0.03f);
    EXPECT_TRUE(body->IsSleeping());
  }
}

// Two modes divide by the mass and two are spread over the step. With mass 2 and a 0.02 s step,
// (0, 0, 10) gives 10 / 2 = 5 for Impulse, 10 for VelocityChange, 10 / 2 * 0.02 = 0.1 for Force
// and 10 * 0.02 = 0.2 for Acceleration.
TEST(Rigidbody, ForcesChangeVelocityByTheirMode) {
  struct Case {
    ForceMode mode;
    Vector3 expected;  // velocity after one step, from rest, mass 2, force (0, 0, 10)
  };
  for (Case c :
       {Case{ForceMode::Impulse, {0, 0, 5}}, Case{ForceMode::VelocityChange, {0, 0, 10}},
        Case{ForceMode::Force, {0, 0, 0.1f}}, Case{ForceMode::Acceleration, {0, 0, 0.2f}}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    PhysicsScene s;
    Rigidbody* body = Drop(s.Box("Crate", {0, 0, 0}, {1, 1, 1}), 2);
    // Without gravity the applied force is the only thing that can change the velocity, so y must
    // stay at zero.
    body->SetUseGravity(false);
    body->AddForce({0, 0, 10}, c.mode);
    s.Steps(1);
    EXPECT_NEAR(body->velocity().z, c.expected.z, 1e-4f);
    s.Steps(1);  // a force lasts one step; a velocity stays
    EXPECT_NEAR(body->velocity().z, c.expected.z, 1e-4f);
    EXPECT_NEAR(body->velocity().y, 0, 1e-6f);
  }
}

TEST(Rigidbody, AnImpulseLaunchesAlongTheObjectsForward) {
  // A thrown grenade: forward x force at once, then gravity.
  PhysicsScene s;
  GameObject* g = s.Sphere("Grenade", {0, 10, 0}, 0.1f);
  g->transform().SetEulerAngles({0, 90, 0});  // facing +x
  Rigidbody* body = Drop(g, 0.5f);
  // An impulse of 30 on a mass of 0.5 gives a speed of 60, hence x = 60 after the 50 steps, which
  // are one second.
  body->AddForce(g->transform().forward() * 30.0f, ForceMode::Impulse);
  s.Steps(50);
  EXPECT_NEAR(g->transform().position().x, 60, 0.1f);
  // The tolerance leaves room for stepwise integration: adding up 50 separate steps can differ
  // from the exact 4.905 by about 0.1.
  EXPECT_NEAR(g->transform().position().y, 10 - 0.5f * 9.81f, 0.15f);
  EXPECT_NEAR(g->transform().position().z, 0, 1e-3f);
}

TEST(Rigidbody, TurningKinematicStopsItWhereItIsAndLooseAgainDropsIt) {
  PhysicsScene s;
  s.Floor(0);
  GameObject* cam = s.Box("Camera", {0, 5, 0}, {0.2f, 0.2f, 0.2f});
  Rigidbody* body = Drop(cam);
  // 0.4 s of falling, around 0.8 units, so the body has real speed to lose when it turns
  // kinematic.
  s.Steps(20);
  float y = cam->transform().position().y;
  ASSERT_LT(y, 4.9f);
  body->SetIsKinematic(true);
  EXPECT_EQ(body->velocity(), Vector3(0));
  s.Steps(20);
  // Compared exactly: a kinematic body whose transform nobody moves must not drift at all.
  EXPECT_EQ(cam->transform().position().y, y);
  body->SetIsKinematic(false);
  EXPECT_EQ(body->velocity(), Vector3(0));  // from rest, not from where it left off
  s.Steps(150);
  // The camera is a 0.2 cube, so it rests with its centre at 0.1.
  EXPECT_NEAR(cam->transform().position().y, 0.1f, 0.02f);
}

TEST(Rigidbody, ALooseChildOfAMovingObjectFallsToTheFloor) {
  // The death camera: a child of the player with a kinematic body and a disabled box,
  // which follow the player until they are let loose.
  PhysicsScene s;
  s.Floor(0);
  GameObject* player = s.app.CreateGameObject("Player");
  player->transform().SetPosition({0, 1, 0});
  GameObject* cam = s.app.CreateGameObject("Camera", &player->transform());
  cam->transform().SetLocalPosition({0, 0.7f, 0});
  auto* box = cam->AddComponent<BoxCollider>();
  box->SetSize({0.3f, 0.3f, 0.3f});
  // Switched off while the camera is carried, then enabled before the body is let loose; without a
  // collider it would fall through the floor.
  box->SetEnabled(false);
  Rigidbody* body = cam->AddComponent<Rigidbody>();
  body->SetIsKinematic(true);
  for (int i = 0; i < 25; ++i) {
    // Only the parent is moved. The kinematic body has to follow through the hierarchy and must
    // not write an old pose back over it: 25 moves of 0.1 give x = 2.5, and y stays at 1 + 0.7.
    player->transform().SetPosition(player->transform().position() + Vector3(0.1f, 0, 0));
    s.Steps(1);
  }
  EXPECT_NEAR(cam->transform().position().x, 2.5f, 1e-4f);
  EXPECT_NEAR(cam->transform().position().y, 1.7f, 1e-4f);
  box->SetEnabled(true);
  body->SetIsKinematic(false);
  s.Steps(150);
  EXPECT_NEAR(cam->transform().position().y, 0.15f, 0.02f);
  // The player was moving at 0.1 per step, or 5 units a second. Had the camera kept that speed
  // when let loose, it would have travelled well past 2.5.
  EXPECT_NEAR(cam->transform().position().x, 2.5f, 0.05f);
  EXPECT_EQ(cam->transform().parent(), &player->transform());
  // The simulation works in world space, so the result is converted back to the parent's: a world
  // height of 0.15 under a player at y = 1 is -0.85.
  EXPECT_NEAR(cam->transform().localPosition().y, 0.15f - 1, 0.02f);
}

// The pusher's right face starts at -1.5 and the crate's left face at -0.5, so they touch after
// about 25 of the 50 moves, and contact also has to wake the crate.
TEST(Rigidbody, AKinematicBodyMovedByItsTransformPushesDynamicOnes) {
  PhysicsScene s;
  s.Floor(0);
  GameObject* pusher = s.Box("Pusher", {-2, 0.5f, 0}, {1, 1, 1});
  Drop(pusher)->SetIsKinematic(true);
  GameObject* crate = s.Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
  Drop(crate);
  s.Steps(100);  // settled and asleep
  ASSERT_NEAR(crate->transform().position().x, 0, 1e-3f);
  for (int i = 0; i < 50; ++i) {
    pusher->transform().SetPosition(pusher->transform().position() + Vector3(0.04f, 0, 0));
    s.Steps(1);
  }
  EXPECT_NEAR(pusher->transform().position().x, 0, 1e-4f);
  // The pusher ends at x = 0 with its face at 0.5, which forces the crate's centre to about 1.0;
  // 0.9 leaves some slack.
  EXPECT_GT(crate->transform().position().x, 0.9f);
}

TEST(Rigidbody, ABodyAsleepOnSomethingThatMovesOrGoesAwayWakesUp) {
  PhysicsScene s;
  // A static box, without a body, whose top is at y = 0. The crate sleeps on it, so the crate gets
  // no push of its own when the shelf moves.
  GameObject* shelf = s.Box("Shelf", {0, -0.5f, 0}, {4, 1, 4});
  s.Floor(-10, "Ground");
  GameObject* crate = s.Box("Crate", {0, 0.5f, 0}, {1, 1, 1});
  Rigidbody* body = Drop(crate);
  s.Steps(200);
  ASSERT_TRUE(body->IsSleeping());
  shelf->transform().SetPosition({0, -2.5f, 0});  // lowered by two units
  s.Steps(100);
  // The shelf's top is now at -2, and the crate's centre rests half a unit above it.
  EXPECT_NEAR(crate->transform().position().y, -1.5f, 0.02f);
  s.Steps(200);
  ASSERT_TRUE(body->IsSleeping());
  shelf->SetActive(false);  // taken away
  s.Steps(100);
  // With the shelf gone the next support is the ground at -10. The 8-unit fall takes about 1.3 s
  // of the 2 s given.
  EXPECT_NEAR(crate->transform().position().y, -9.5f, 0.02f);
}

TEST(Rigidbody, DynamicBodiesLandOnCharacterControllers) {
  PhysicsScene s;
  s.Floor(0);
  CharacterController* cc = s.Walker({0, 0.08f, 0});
  GameObject* crate = s.Box("Crate", {0, 4, 0}, {0.6f, 0.6f, 0.6f});
  Drop(crate);
  s.Steps(150);
  // The controller's top is 1 above its position and the crate's half height is 0.3, so the crate
  // sits on the controller and not on the floor beside it.
  EXPECT_NEAR(crate->transform().position().y, cc->transform().position().y + 1 + 0.3f, 0.03f);
}

TEST(Rigidbody, ItsCollidersBelongToItOnlyWhileItIsInTheWorld) {
  PhysicsScene s;
  GameObject* o = s.Box("Crate", {0, 0, 0}, {1, 1, 1});
  auto* box = o->GetComponent<BoxCollider>();
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  Rigidbody* body = Drop(o);
  EXPECT_EQ(box->attachedRigidbody(), body);
  body->SetEnabled(false);
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  // With the body disabled nothing may pull the box down, hence the exact comparison with the
  // origin.
  s.Steps(10);
  EXPECT_EQ(o->transform().position(), Vector3(0));  // a static box again
  body->SetEnabled(true);
  s.Steps(10);
  EXPECT_LT(o->transform().position().y, -0.01f);
  // A second body on the same object is refused.
  s.app.log().Clear();
  o->AddComponent<Rigidbody>();
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "already has a rigid body"), 1u);
  EXPECT_EQ(box->attachedRigidbody(), body);
}

TEST(Rigidbody, BadValuesAreRefusedWithAnError) {
  PhysicsScene s;
  Rigidbody* body = Drop(s.Box("Crate", {0, 0, 0}, {1, 1, 1}), 3);
  body->SetUseGravity(false);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  s.app.log().Clear();
  body->SetMass(0);
  body->SetMass(-1);
  body->SetMass(nan);
  EXPECT_EQ(body->mass(), 3);
  body->AddForce({nan, 0, 0}, ForceMode::Impulse);
  body->SetVelocity({0, std::numeric_limits<float>::infinity(), 0});
  // Three masses, one force and one velocity: each refused call logs one error that names the
  // object.
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "Rigidbody on 'Crate'"), 5u);
  // Gravity is off, so a bad value that had been stored despite the error would show up in the
  // velocity or position now.
  s.Steps(5);
  EXPECT_EQ(body->velocity(), Vector3(0));
  EXPECT_EQ(body->gameObject().transform().position(), Vector3(0));

  // A transform that is not finite keeps the body out of the simulation, not the world broken.
  Rigidbody* other = Drop(s.Box("Other", {5, 0, 0}, {1, 1, 1}));
  engine::Transform& t = body->gameObject().transform();
  // Writes the bad value through the transform, which the body's own setters don't see; it has to
  // be caught when the step reads the pose.
  t.SetPosition({nan, 0, 0});
  s.Steps(5);
  // Five steps but only two messages: the body and its box each report the problem once and not on
  // each step.
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error, "its transform is not finite"),
            2u);  // body, box
  EXPECT_LT(other->gameObject().transform().position().y, -0.01f);
  // A finite position is enough to bring the body back. Gravity was switched off at the top of the
  // test and has to be turned on for it to fall.
  t.SetPosition({0, 0, 0});
  body->SetUseGravity(true);
  s.Steps(5);
  EXPECT_LT(t.position().y, -0.01f);
  RaycastHit hit;
  EXPECT_TRUE(s.world().Raycast({0, 10, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.rigidbody(), body);
}

}  // namespace
}  // namespace hf::physics
