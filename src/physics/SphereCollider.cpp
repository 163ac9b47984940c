/*
 * Turns a radius and the object's scale into a world-size sphere, and describes a radius that
 * cannot make one.
 */
#include "physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "physics/detail/Describe.h"

namespace hf::physics {

void SphereCollider::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

ShapeGeometry SphereCollider::Geometry(const engine::Vector3& absScale) const {
  ShapeGeometry g;
  g.kind = ShapeGeometry::Kind::Sphere;
  // Radius 0.5 under scale (1, 3, 2) becomes 1.5.
  g.radius = radius_ * std::max({absScale.x, absScale.y, absScale.z});
  return g;
}

std::string SphereCollider::Problem() const {
  // NaN compares false with everything, so the sign test alone would let it through.
  if (!std::isfinite(radius_) || radius_ <= 0) {
    return "radius " + detail::Describe(radius_) + " must be above zero";
  }
  return {};
}

}  // namespace hf::physics
