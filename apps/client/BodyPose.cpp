/*
 * Computes the matrices of a body's boxes and spheres from a motion, its cycle and the look pitch,
 * keeping nothing between calls. PoseBody picks joint angles for the motion, lets zombie or weapon
 * arms override them, and has Build chain the angles into joint positions. SegmentBox then
 * stretches a box between neighbouring joints. A transform for the entire body, used for falling
 * and lying, is applied to the shapes as they are added, and the grounding shift comes last, so
 * the reported head, hand and feet must be taken after it.
 */
#include "client/BodyPose.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace hf::client {
namespace {

using engine::Matrix4;
using engine::Vector3;

constexpr float kPi = 3.14159265f;
constexpr float kThigh = 0.46f, kShin = 0.46f, kUpperArm = 0.3f, kForearm = 0.28f;
constexpr float kTorso = 0.55f, kHeadRadius = 0.14f;
// 0.97 with these lengths: a straight leg plus 0.05. It is only a starting height, since PoseBody
// moves grounded bodies vertically afterwards.
constexpr float kHipY = kThigh + kShin + 0.05f;

float Rad(float degrees) {
  return degrees * kPi / 180.0f;
}

// A limb's direction: hanging down, swung `forward` degrees towards +z, then `outward`
// degrees away from the body's middle on the given side (+1 right, -1 left).
Vector3 Limb(float forward, float outward, float side) {
  float f = Rad(forward), o = Rad(outward);
  // Unit length for any angles, so callers can multiply by a bone length. Forward 0 and outward 0
  // give (0, -1, 0); forward 90 gives (0, 0, 1), level ahead.
  return {side * std::sin(o), -std::cos(o) * std::cos(f), std::cos(o) * std::sin(f)};
}

struct Leg {
  float thigh = 0;  // forward swing of the thigh
  float knee = 0;   // bend of the knee (the shin swings back by this much)
};
// PoseBody fills this with braces in field order (upper, outward, elbow, foreOutward), so
// reordering the fields changes poses without a compile error. Angles are in degrees; a negative
// outward angle turns the limb towards the body's middle.
struct Arm {
  float upper = 0, outward = 8;
  float elbow = 10;  // the forearm swings forward by this much more
  float foreOutward = 8;
};

// In the paired joints index 0 is the left side (-x) and 1 the right (+x), matching the order of
// the legs and arms given to Build.
struct Skeleton {
  Vector3 hips, neck, head, shoulder[2], elbow[2], hand[2], hip[2], knee[2], foot[2];
};

// Works outwards from the hips: each joint is its parent plus a direction times a bone length. The
// lean tilts only the line from hips to neck, and the shoulders and arms move along with the neck;
// the legs are unaffected.
Skeleton Build(float hipY, float lean, const Leg (&legs)[2], const Arm (&arms)[2], float headTilt) {
  Skeleton s;
  s.hips = {0, hipY, 0};
  Vector3 up(0, std::cos(Rad(lean)), std::sin(Rad(lean)));
  s.neck = s.hips + up * kTorso;
  // The head is a plain sphere, so tilt is shown by sliding it along z, by at most 0.05: a tilt of
  // 30 moves it 0.025 forward.
  s.head = s.neck + Vector3(0, 0.17f, 0) + Vector3(0, 0, std::sin(Rad(headTilt)) * 0.05f);
  for (int i = 0; i < 2; ++i) {
    float side = i == 0 ? -1.0f : 1.0f;
    s.hip[i] = s.hips + Vector3(side * 0.11f, 0, 0);
    s.knee[i] = s.hip[i] + Limb(legs[i].thigh, 3, side) * kThigh;
    // The bend is taken off the thigh's swing. A crouching thigh at 80 with a knee of 125 gives a
    // shin at -45, so the foot ends up behind the knee.
    s.foot[i] = s.knee[i] + Limb(legs[i].thigh - legs[i].knee, 3, side) * kShin;
    s.shoulder[i] = s.neck + Vector3(side * 0.26f, -0.07f, 0);
    s.elbow[i] = s.shoulder[i] + Limb(arms[i].upper, arms[i].outward, side) * kUpperArm;
    s.hand[i] =
        s.elbow[i] + Limb(arms[i].upper + arms[i].elbow, arms[i].foreOutward, side) * kForearm;
  }
  return s;
}

Vector3 Apply(const Matrix4& m, const Vector3& p) {
  return Vector3(m * engine::Vector4(p, 1.0f));
}

}  // namespace

BodyMotion MotionOfState(std::string_view name) {
  if (name == "Walk") return BodyMotion::Walk;
  if (name == "Crouch") return BodyMotion::Crouch;
  if (name == "Jump") return BodyMotion::Jump;
  if (name == "Death") return BodyMotion::Dead;
  if (name == "Prone" || name == "Swim") return BodyMotion::Prone;
  return BodyMotion::Idle;
}

Matrix4 SegmentBox(const Vector3& a, const Vector3& b, float width, float depth,
                   const Vector3& side) {
  Vector3 along = b - a;
  float length = glm::length(along);
  // Two points that coincide give no direction, so straight up is used instead of dividing by
  // zero.
  Vector3 y = length > 1e-6f ? along / length : Vector3(0, 1, 0);
  // Removes the part of `side` that runs along the segment, so the box's axes stay at right angles
  // and it is not sheared.
  Vector3 x = side - glm::dot(side, y) * y;
  // A side parallel to the segment leaves almost nothing to normalize, so the z axis takes its
  // place.
  if (glm::length(x) < 1e-4f) x = Vector3(0, 0, 1) - glm::dot(Vector3(0, 0, 1), y) * y;
  x = glm::normalize(x);
  Vector3 z = glm::cross(x, y);
  Matrix4 m(1);
  m[0] = engine::Vector4(x * width, 0);
  // The minimum length keeps the matrix from collapsing to a flat, non-invertible one.
  m[1] = engine::Vector4(y * std::max(length, 1e-3f), 0);
  m[2] = engine::Vector4(z * depth, 0);
  m[3] = engine::Vector4((a + b) * 0.5f, 1);
  return m;
}

PosedBody PoseBody(const BodyPoseInput& in) {
  // Only the fraction of the cycle counts: 2.25 gives a quarter turn, where swing is 1.
  float phase = 2 * kPi * (in.cycle - std::floor(in.cycle));
  float swing = std::sin(phase);
  float pitch = std::clamp(in.lookPitch, -80.0f, 80.0f);
  Leg legs[2];
  Arm arms[2];
  float hipY = kHipY, lean = 0, headTilt = pitch;
  bool grounded = true;
  Matrix4 whole(1);

  switch (in.motion) {
    case BodyMotion::Idle:
      for (Arm& a : arms) a.upper = 3 * swing;  // breathing
      break;
    case BodyMotion::Walk:
      // A knee bends only while its own thigh is behind. At swing -1 the left thigh is at -28 with
      // the knee at 35, while the right thigh is at 28 with a straight knee. The arms swing
      // opposite to the leg on their side.
      legs[0] = {28 * swing, 35 * std::max(0.0f, -swing)};
      legs[1] = {-28 * swing, 35 * std::max(0.0f, swing)};
      arms[0].upper = -22 * swing;
      arms[1].upper = 22 * swing;
      arms[0].elbow = arms[1].elbow = 18;
      lean = 6;
      break;
    case BodyMotion::Crouch:
      legs[0] = legs[1] = {80, 125};
      legs[1].thigh = 70;
      lean = 22;
      for (Arm& a : arms) a.upper = 25;
      break;
    case BodyMotion::Jump:
      legs[0] = {50, 85};
      legs[1] = {30, 60};
      for (Arm& a : arms) {
        a.outward = 35;
        a.upper = 20;
      }
      // The extra height would be undone by the grounding step, which is why the jump also clears
      // `grounded`.
      hipY += 0.15f;
      grounded = false;
      break;
    case BodyMotion::Dead: {
      for (Arm& a : arms) a.outward = a.foreOutward = 50;
      legs[0].thigh = 8;
      legs[1].thigh = -8;
      headTilt = 0;
      // A fall backwards over the first plays of the state, then lying still.
      float t = std::clamp(in.cycle, 0.0f, 1.0f);
      // Eases in and out: a quarter of the way through, fall is 0.156, about 14 of the 90 degrees.
      float fall = t * t * (3 - 2 * t);
      Vector3 pivot(0, 0.12f, 0);
      // Read right to left: move the pivot to the origin, turn, move back. The negative angle
      // takes the head towards -z, backwards.
      whole = glm::translate(Matrix4(1), pivot) *
              glm::rotate(Matrix4(1), Rad(-90 * fall), Vector3(1, 0, 0)) *
              glm::translate(Matrix4(1), -pivot);
      break;
    }
    case BodyMotion::Prone: {
      // Face down, arms stroking ahead.
      arms[0].upper = 150 + 20 * swing;
      // About 150 degrees points an arm mostly up along the body, which the quarter turn below
      // makes ahead.
      arms[1].upper = 150 - 20 * swing;
      legs[0].thigh = 10 * swing;
      legs[1].thigh = -10 * swing;
      headTilt = -30;
      Vector3 pivot(0, 0.25f, 0);
      whole = glm::translate(Matrix4(1), pivot) *
              glm::rotate(Matrix4(1), Rad(90), Vector3(1, 0, 0)) *
              glm::translate(Matrix4(1), -pivot);
      break;
    }
  }
  // Dead and prone bodies keep the arms set above; for the other motions a zombie's or an armed
  // player's arms replace them.
  bool upright = in.motion != BodyMotion::Dead && in.motion != BodyMotion::Prone;
  if (upright && in.zombie) {
    for (Arm& a : arms) {
      a.upper = 80 - pitch * 0.3f + 4 * swing;
      a.elbow = 5;
      a.outward = a.foreOutward = 4;
    }
  } else if (upright && in.armed) {
    // Both hands on the weapon, aimed with the look.
    arms[1] = {40 - pitch * 0.6f, 12, 50 - pitch * 0.4f, -10};
    // Upper plus elbow comes to 90 - pitch for both arms, so the forearms follow the look fully:
    // level at pitch 0, and at 60 for a look 30 degrees down.
    arms[0] = {55 - pitch * 0.6f, -5, 35 - pitch * 0.4f, -40};
  }

  Skeleton s = Build(hipY, lean, legs, arms, headTilt);

  PosedBody out;
  auto add = [&](const Matrix4& m, BodyMaterial material, bool sphere = false) {
    out.parts.push_back({sphere, whole * m, material});
  };
  add(SegmentBox(s.hips - Vector3(0, 0.04f, 0), s.neck, 0.42f, 0.24f), BodyMaterial::Shirt);
  add(glm::scale(glm::translate(Matrix4(1), s.head), Vector3(kHeadRadius)), BodyMaterial::Skin,
      true);
  add(SegmentBox(s.neck - Vector3(0, 0.03f, 0), s.neck + Vector3(0, 0.06f, 0), 0.1f, 0.1f),
      BodyMaterial::Skin);
  for (int i = 0; i < 2; ++i) {
    add(SegmentBox(s.hip[i], s.knee[i], 0.17f, 0.17f), BodyMaterial::Trousers);
    add(SegmentBox(s.knee[i], s.foot[i], 0.14f, 0.14f), BodyMaterial::Trousers);
    Vector3 toe = s.foot[i] + Vector3(0, -0.02f, 0.12f);
    add(SegmentBox(s.foot[i] - Vector3(0, 0.02f, 0.05f), toe, 0.11f, 0.07f, Vector3(1, 0, 0)),
        BodyMaterial::Trousers);
    add(SegmentBox(s.shoulder[i], s.elbow[i], 0.11f, 0.11f), BodyMaterial::Shirt);
    add(SegmentBox(s.elbow[i], s.hand[i], 0.095f, 0.095f),
        in.zombie ? BodyMaterial::Skin : BodyMaterial::Shirt);
    add(glm::scale(glm::translate(Matrix4(1), s.hand[i]), Vector3(0.055f)), BodyMaterial::Skin,
        true);
  }
  // Everything but a jump rests on the ground: the lowest point of any shape at 0.
  if (grounded) {
    float lowest = 1e9f;
    for (const BodyPart& part : out.parts) {
      // The three bits of `corner` choose the sign on x, y and z; 5 is (+, -, +). A transformed
      // box has its lowest point at a corner, so eight tests are enough.
      for (int corner = 0; corner < 8; ++corner) {
        engine::Vector4 c((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f,
                          (corner & 4) ? 0.5f : -0.5f, 1);
        if (part.sphere) c = engine::Vector4(0, -1, 0, 1);
        lowest = std::min(lowest, (part.model * c).y);
      }
    }
    Matrix4 lift = glm::translate(Matrix4(1), Vector3(0, -lowest, 0));
    for (BodyPart& part : out.parts) part.model = lift * part.model;
    // The parts were already built with the old transform and are lifted one by one; `whole` must
    // take the same lift or the points reported below would not match them.
    whole = lift * whole;
  }
  out.head = Apply(whole, s.head);
  out.leftFoot = Apply(whole, s.foot[0]);
  out.rightFoot = Apply(whole, s.foot[1]);
  out.rightHand = Apply(whole, s.hand[1]);
  // Subtracting two transformed points cancels the translation and leaves just the turned
  // direction.
  Vector3 fore = Apply(whole, s.hand[1]) - Apply(whole, s.elbow[1]);
  out.aim = glm::length(fore) > 1e-5f ? glm::normalize(fore) : Vector3(0, 0, 1);
  return out;
}

}  // namespace hf::client
