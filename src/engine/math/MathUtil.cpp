/*
 * Builds and takes apart rotations, interpolates values and does vector geometry, all as pure
 * functions without shared state. Public angles are degrees and are turned into radians only where
 * glm or the trigonometric calls need them. Normalized underlies the rotation builders: it returns
 * exactly vec3::Zero for a vector too short to have a direction, which callers test with == before
 * they build on it. Quaternion inputs to Slerp should be unit length, since it reads their dot
 * product as a cosine.
 */
#include "engine/math/MathUtil.h"

#include <algorithm>
#include <cmath>

namespace hf::engine::math {

Quaternion AngleAxis(float degrees, const Vector3& axis) {
  Vector3 n = Normalized(axis);
  if (n == vec3::Zero) return IdentityRotation();
  return glm::angleAxis(degrees * kDeg2Rad, n);
}

Quaternion Euler(const Vector3& d) {
  // Applied z, then x, then y: q = qy * qx * qz.
  Quaternion qx = glm::angleAxis(d.x * kDeg2Rad, vec3::Right);
  Quaternion qy = glm::angleAxis(d.y * kDeg2Rad, vec3::Up);
  Quaternion qz = glm::angleAxis(d.z * kDeg2Rad, vec3::Forward);
  return qy * qx * qz;
}

namespace {
// fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330.
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;  // fmod of a tiny negative can round up to 360
  return r;
}
}  // namespace

Vector3 EulerAngles(const Quaternion& qIn) {
  Quaternion q = glm::normalize(qIn);
  // Rotation matrix of R = Ry * Rx * Rz; m[col][row] in glm.
  glm::mat3 m = glm::mat3_cast(q);
  // For this order the element (row 1, col 2) is -sin(x).
  float sx = -m[2][1];
  // Rounding can push the element slightly past 1, for which asin would return NaN.
  sx = std::clamp(sx, -1.0f, 1.0f);
  float x, y, z;
  if (std::abs(sx) < 0.9999999f) {
    x = std::asin(sx);
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: pitch at +-90 degrees, fold the roll into the yaw.
    x = sx > 0 ? kPi / 2 : -kPi / 2;
    // At the lock only the combination of yaw and roll can be recovered. Roll is set to 0 and yaw
    // takes it all: angles (90, 30, 10) come back as (90, 20, 0), the same rotation.
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(x * kRad2Deg), Wrap360(y * kRad2Deg), Wrap360(z * kRad2Deg)};
}

// Builds an orthonormal basis from two cross products, so `up` need not be unit length or
// perpendicular to `forward`. A zero `up` ends in the same fallback as a parallel one.
Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
  Vector3 f = Normalized(forward);
  if (f == vec3::Zero) return IdentityRotation();
  Vector3 r = glm::cross(up, f);
  if (glm::dot(r, r) < 1e-12f) {
    // Up parallel to forward: pick any perpendicular right axis.
    r = glm::cross(std::abs(f.y) < 0.99f ? vec3::Up : vec3::Forward, f);
  }
  r = glm::normalize(r);
  Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

// The quaternion (1 + cos, cross) points along the half-angle rotation, so normalising it gives
// the result without trigonometry. At 90 degrees it is (1, axis), which normalises to about
// (0.707, 0.707 * axis). For opposite directions both parts vanish, hence the separate branch.
Quaternion FromToRotation(const Vector3& from, const Vector3& to) {
  Vector3 a = Normalized(from), b = Normalized(to);
  if (a == vec3::Zero || b == vec3::Zero) return IdentityRotation();
  float d = glm::dot(a, b);
  if (d > 1.0f - 1e-6f) return IdentityRotation();
  if (d < -1.0f + 1e-6f) {
    // Opposite directions: half a turn about any perpendicular axis.
    Vector3 axis = glm::cross(vec3::Right, a);
    // Vec3::Right is no help when `a` itself lies along x; Up is then perpendicular to it.
    if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(vec3::Up, a);
    return glm::angleAxis(kPi, glm::normalize(axis));
  }
  Vector3 c = glm::cross(a, b);
  return glm::normalize(Quaternion(1.0f + d, c.x, c.y, c.z));
}

// q and -q are the same rotation, so the sign of the dot product is dropped. Rotations closer than
// about 0.16 degrees report exactly 0, which RotateTowards relies on to finish at its target.
float Angle(const Quaternion& a, const Quaternion& b) {
  float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  // The step becomes a fraction of the whole arc: 30 degrees allowed out of 90 gives t = 1/3. The
  // test above keeps the division away from zero.
  return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

// The lower bound wins if the bounds are crossed, because it is applied last.
float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(hi, v)); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vector2 Lerp(const Vector2& a, const Vector2& b, float t) { return a + (b - a) * Clamp01(t); }
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Clamp01(t); }
Color Lerp(const Color& a, const Color& b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Quaternion Slerp(const Quaternion& a, const Quaternion& bIn, float t) {
  t = Clamp01(t);
  Quaternion b = bIn;
  float cosTheta = glm::dot(a, b);
  // Negating b keeps its rotation but puts it on the nearer side, so the blend takes the shorter
  // arc.
  if (cosTheta < 0) {
    b = -b;
    cosTheta = -cosTheta;
  }
  // For nearly equal rotations sin(theta) approaches 0 and the weights below would divide by it; a
  // normalised straight blend is indistinguishable here.
  if (cosTheta > 0.9995f) return glm::normalize(a + (b - a) * t);
  float theta = std::acos(std::min(cosTheta, 1.0f));
  float s = std::sin(theta);
  return glm::normalize(a * (std::sin((1 - t) * theta) / s) + b * (std::sin(t * theta) / s));
}

// Turns the direction of `a` towards `b` while the length changes linearly: lengths 2 and 4 give 3
// at t = 0.5. A vector near zero has no direction to turn, so Lerp takes over.
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
  t = Clamp01(t);
  float la = Length(a), lb = Length(b);
  if (la < kEpsilon || lb < kEpsilon) return Lerp(a, b, t);
  Vector3 na = a / la, nb = b / lb;
  float angle = std::acos(Clamp(glm::dot(na, nb), -1.0f, 1.0f));
  if (angle < 1e-5f) return Lerp(a, b, t);
  Vector3 axis = glm::cross(na, nb);
  // Opposite vectors have no unique plane of rotation; any axis perpendicular to na will do, and
  // the choice avoids one parallel to it.
  if (glm::dot(axis, axis) < 1e-12f) {
    axis = glm::cross(na, std::abs(na.y) < 0.99f ? vec3::Up : vec3::Right);
  }
  Quaternion q = glm::angleAxis(angle * t, glm::normalize(axis));
  return q * na * (la + (lb - la) * t);
}

// Lands exactly on the target instead of overshooting. A negative maxDelta moves away from it.
float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistance) {
  Vector3 d = target - current;
  float len = Length(d);
  // The zero-length test matters when maxDistance is negative, where the first test fails and the
  // division would be by 0.
  if (len <= maxDistance || len == 0.0f) return target;
  return current + d / len * maxDistance;
}

// Floor rounds down, so negative input wraps upwards: Repeat(-30, 360) is -30 + 360 = 330. The
// clamp catches rounding at either end.
float Repeat(float t, float length) { return Clamp(t - std::floor(t / length) * length, 0.0f, length); }

// From 350 to 10 the raw difference -340 wraps to 20; from 10 to 350 it wraps to 340 and becomes
// -20. An exact half turn comes out as +180.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float Length(const Vector3& v) { return std::sqrt(glm::dot(v, v)); }
float Distance(const Vector3& a, const Vector3& b) { return Length(a - b); }

Vector3 Normalized(const Vector3& v) {
  float len = Length(v);
  return len > kEpsilon ? v / len : vec3::Zero;
}

Vector2 Normalized(const Vector2& v) {
  float len = std::sqrt(glm::dot(v, v));
  return len > kEpsilon ? v / len : Vector2(0, 0);
}

float Angle(const Vector3& from, const Vector3& to) {
  float denom = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (denom < 1e-15f) return 0.0f;
  return std::acos(Clamp(glm::dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

// The sign tells on which side of `axis` the turn goes: from +z to +x about +y is +90. A zero dot
// product counts as positive.
float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  float a = Angle(from, to);
  return glm::dot(axis, glm::cross(from, to)) < 0 ? -a : a;
}

// Dividing by the squared length means onNormal need not be unit length. A near-zero one projects
// to zero, so ProjectOnPlane then returns v unchanged.
Vector3 Project(const Vector3& v, const Vector3& onNormal) {
  float sq = glm::dot(onNormal, onNormal);
  if (sq < 1e-15f) return vec3::Zero;
  return onNormal * (glm::dot(v, onNormal) / sq);
}

Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
  return v - Project(v, planeNormal);
}

Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
  float len = Length(v);
  return len > maxLength && len > 0 ? v * (maxLength / len) : v;
}

// Both arguments are rewritten in place. The normal must be settled first, because the tangent
// loses its share along it; a zero normal becomes up.
void OrthoNormalize(Vector3& normal, Vector3& tangent) {
  normal = Normalized(normal);
  if (normal == vec3::Zero) normal = vec3::Up;
  Vector3 t = tangent - normal * glm::dot(tangent, normal);
  if (Length(t) < kEpsilon) {
    // Tangent parallel to the normal: any perpendicular direction will do.
    t = glm::cross(normal, std::abs(normal.y) < 0.99f ? vec3::Up : vec3::Right);
  }
  tangent = Normalized(t);
}

// The tolerance is relative for large values and never below 1e-6: near 1000 it is about 0.001.
bool Approximately(float a, float b) {
  return std::abs(b - a) < std::max(1e-6f * std::max(std::abs(a), std::abs(b)), 1e-6f);
}

}  // namespace hf::engine::math
