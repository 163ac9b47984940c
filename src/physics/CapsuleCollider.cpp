/*
 * Turns radius, height and axis into a scaled capsule. The setters store any value and announce
 * the change; Problem reports the first setting that cannot make a volume.
 */
#include "physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "physics/detail/Describe.h"

namespace hf::physics {

void CapsuleCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  direction_ = axis;
  ShapeChanged();
}

ShapeGeometry CapsuleCollider::Geometry(const engine::Vector3& absScale) const {
  ShapeGeometry g;
  g.kind = ShapeGeometry::Kind::Capsule;
  g.axis = direction_;
  // Keeps the scale lookups in range even for a direction that Problem rejects.
  int a = std::clamp(direction_, 0, 2);
  // The larger cross scale wins, as a capsule has one radius: scale (1, 2, 3) along y gives 3.
  float across = std::max(absScale[(a + 1) % 3], absScale[(a + 2) % 3]);
  g.radius = radius_ * across;
  // At scale 1, height 2 and radius 0.5 leave 0.5; height 0.5 would give -0.25 and becomes 0, a
  // sphere.
  g.halfSegment = std::max(0.0f, height_ * absScale[a] * 0.5f - g.radius);
  return g;
}

std::string CapsuleCollider::Problem() const {
  if (!std::isfinite(radius_) || radius_ <= 0) {
    return "radius " + detail::Describe(radius_) + " must be above zero";
  }
  if (!std::isfinite(height_) || height_ < 0) {
    return "height " + detail::Describe(height_) + " must not be negative";
  }
  if (direction_ < 0 || direction_ > 2) {
    return "direction " + std::to_string(direction_) + " must be 0 (x), 1 (y) or 2 (z)";
  }
  return {};
}

}  // namespace hf::physics
