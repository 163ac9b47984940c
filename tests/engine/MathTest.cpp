/*
 * Pins down the conventions of the engine's math helpers: the direction and order of Euler turns,
 * how rotations are read back, look rotations, clamped interpolation and some vector and angle
 * helpers. Rotations are judged mainly by what they do to a vector or by the angle between two of
 * them, because different Euler triples, and both signs of a quaternion, can describe the same
 * turn. Angles are in degrees.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/MathUtil.h"

namespace hf::engine {
namespace {

using math::Euler;
using math::EulerAngles;

// The tolerance is absolute and applies to each component by itself, not to the distance between
// the vectors.
void ExpectVec(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol) << "x";
  EXPECT_NEAR(a.y, b.y, tol) << "y";
  EXPECT_NEAR(a.z, b.z, tol) << "z";
}

// A rotation, the axis it is applied to and where that axis must end up.
struct TurnCase {
  Vector3 euler;
  Vector3 input;
  Vector3 expected;
};

TEST(MathEuler, QuarterTurnsMoveTheAxesAsTheEngineExpects) {
  const TurnCase cases[] = {
      {{0, 90, 0}, vec3::Forward, vec3::Right},     // yaw right
      {{0, -90, 0}, vec3::Forward, vec3::Left},
      {{90, 0, 0}, vec3::Forward, vec3::Down},      // pitch down
      {{-90, 0, 0}, vec3::Forward, vec3::Up},
      {{0, 0, 90}, vec3::Right, vec3::Up},          // roll
      {{0, 180, 0}, vec3::Right, vec3::Left},
      // z, then x, then y: roll takes right to up, pitch up to forward, yaw forward to right.
      {{90, 90, 90}, vec3::Right, vec3::Right},
      {{90, 90, 90}, vec3::Up, vec3::Forward},
  };
  // The last case, traced: roll takes up to left, pitch turns about x and leaves left alone, and
  // yaw takes left to forward.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "euler " << c.euler.x << "," << c.euler.y << "," << c.euler.z);
    ExpectVec(Euler(c.euler) * c.input, c.expected);
  }
}

TEST(MathEuler, RoundTripsReadBackInZeroTo360) {
  const Vector3 cases[] = {
      {0, 0, 0},     {10, 20, 30},   {-10, -20, -30}, {89.0f, 45, 0},  {-89.0f, 45, 10},
      {89.9f, 0, 0}, {-89.9f, 170, 0}, {45, 359, 1},  {0, 180, 180},  {30, 720 + 15, 0},
  };
  for (const Vector3& e : cases) {
    SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
    Vector3 back = EulerAngles(Euler(e));
    // The range is half open, so a full turn has to read back as 0 and not as 360.
    for (float v : {back.x, back.y, back.z}) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LT(v, 360.0f);
    }
    // Same rotation, whatever representation came back.
    EXPECT_NEAR(math::Angle(Euler(back), Euler(e)), 0.0f, 0.05f);
  }
  // Negative angles come back with 360 added, so -10 reads as 350.
  ExpectVec(EulerAngles(Euler({-10, -20, -30})), {350, 340, 330}, 1e-3f);
  // Close to straight down the three angles themselves must still come back, not merely an equal
  // rotation.
  ExpectVec(EulerAngles(Euler({89.5f, 0, 0})), {89.5f, 0, 0}, 1e-2f);
}

// At a pitch of 90 or -90, yaw and roll turn about the same axis and only their combined effect
// can be recovered. The test therefore checks the pitch and the rotation as a whole, but not the
// 30 and 20 it put in. A pitch of -90 reads back as 270.
TEST(MathEuler, PitchAtTheGimbalLockKeepsTheRotation) {
  for (float pitch : {90.0f, -90.0f}) {
    Quaternion q = Euler({pitch, 30, 20});
    Vector3 back = EulerAngles(q);
    EXPECT_NEAR(back.x, pitch > 0 ? 90.0f : 270.0f, 1e-2f);
    EXPECT_NEAR(math::Angle(Euler(back), q), 0.0f, 0.1f);
  }
}

TEST(MathLookRotation, ForwardAndUpAreHonoured) {
  ExpectVec(math::LookRotation(vec3::Right) * vec3::Forward, vec3::Right);
  Quaternion q = math::LookRotation({0, 0, 1}, {0, 1, 0});
  EXPECT_NEAR(math::Angle(q, IdentityRotation()), 0.0f, 1e-3f);
  Quaternion down = math::LookRotation({0, -1, 0});  // up parallel to forward: still valid
  ExpectVec(down * vec3::Forward, vec3::Down);
  // A zero vector has no direction to look along; the identity is expected.
  EXPECT_NEAR(math::Angle(math::LookRotation(vec3::Zero), IdentityRotation()), 0.0f, 1e-4f);
  // Looking along +x with up tilted: up stays as close to the given up as it can.
  Quaternion tilted = math::LookRotation({1, 0, 0}, {0, 1, 1});
  // The given up is already at right angles to +x, so it survives apart from its length.
  ExpectVec(tilted * vec3::Up, math::Normalized(Vector3{0, 1, 1}));
}

TEST(MathInterpolation, FactorsAreClamped) {
  EXPECT_FLOAT_EQ(math::Lerp(0.0f, 10.0f, 0.25f), 2.5f);
  EXPECT_FLOAT_EQ(math::Lerp(0.0f, 10.0f, 3.0f), 10.0f);
  EXPECT_FLOAT_EQ(math::Lerp(0.0f, 10.0f, -1.0f), 0.0f);
  ExpectVec(math::Lerp(vec3::Zero, Vector3{2, 4, 6}, 2.0f), {2, 4, 6});
  Quaternion a = IdentityRotation(), b = Euler({0, 90, 0});
  EXPECT_NEAR(math::Angle(math::Slerp(a, b, 0.5f), Euler({0, 45, 0})), 0.0f, 1e-3f);
  EXPECT_NEAR(math::Angle(math::Slerp(a, b, 7.0f), b), 0.0f, 1e-3f);
  // The shorter arc even when the quaternions have opposite signs.
  EXPECT_NEAR(math::Angle(math::Slerp(a, -b, 0.5f), Euler({0, 45, 0})), 0.0f, 1e-3f);
}

TEST(MathHelpers, MoveTowardsAnglesAndProjections) {
  EXPECT_FLOAT_EQ(math::MoveTowards(0.0f, 1.0f, 0.3f), 0.3f);
  // The step is an upper limit: 0.9 + 0.3 would pass the target, so the result stops at 1.
  EXPECT_FLOAT_EQ(math::MoveTowards(0.9f, 1.0f, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(math::MoveTowards(0.0f, -1.0f, 0.3f), -0.3f);
  // The target is 5 away, so a step of 1 covers a fifth of (3, 4, 0).
  ExpectVec(math::MoveTowards(vec3::Zero, {3, 4, 0}, 1.0f), {0.6f, 0.8f, 0});
  ExpectVec(math::MoveTowards(vec3::Zero, {3, 4, 0}, 9.0f), {3, 4, 0});

  EXPECT_NEAR(math::Angle(vec3::Up, Vector3{1, 1, 0}), 45.0f, 1e-3f);
  EXPECT_NEAR(math::Angle(vec3::Up, vec3::Zero), 0.0f, 1e-6f);
  // The shortest signed turn crosses 0: from 350 to 10 is 20, not -340.
  EXPECT_FLOAT_EQ(math::DeltaAngle(350, 10), 20);
  EXPECT_FLOAT_EQ(math::DeltaAngle(10, 350), -20);

  ExpectVec(math::ProjectOnPlane({1, 2, 3}, vec3::Up), {1, 0, 3});
  // The plane's normal need not have unit length.
  ExpectVec(math::ProjectOnPlane({1, 2, 3}, {0, 5, 0}), {1, 0, 3});

  Vector3 n{0, 2, 0}, t{1, 1, 0};
  // Both vectors change in place: n shrinks to unit length, and t loses its part along n, going
  // from (1, 1, 0) to (1, 0, 0).
  math::OrthoNormalize(n, t);
  ExpectVec(n, vec3::Up);
  ExpectVec(t, vec3::Right);
  Vector3 n2{0, 1, 0}, parallel{0, 3, 0};
  // Nothing is left of the second vector once its part along the first is removed, so a substitute
  // is needed; any unit vector at right angles will do.
  math::OrthoNormalize(n2, parallel);
  EXPECT_NEAR(glm::dot(n2, parallel), 0.0f, 1e-5f);
  EXPECT_NEAR(math::Length(parallel), 1.0f, 1e-5f);
}

}  // namespace
}  // namespace hf::engine
