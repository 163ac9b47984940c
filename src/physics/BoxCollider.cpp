/*
 * Turns a box's full size into scaled half extents and describes sizes that are not finite and
 * above zero.
 */
#include "physics/BoxCollider.h"

#include <cmath>

#include "physics/detail/Describe.h"

namespace hf::physics {

void BoxCollider::SetSize(const engine::Vector3& size) {
  size_ = size;
  ShapeChanged();
}

ShapeGeometry BoxCollider::Geometry(const engine::Vector3& absScale) const {
  ShapeGeometry g;
  g.kind = ShapeGeometry::Kind::Box;
  // A size of 2 on an axis scaled by 3 gives a half extent of 3.
  g.halfExtents = size_ * absScale * 0.5f;
  return g;
}

std::string BoxCollider::Problem() const {
  if (!IsFinite(size_) || size_.x <= 0 || size_.y <= 0 || size_.z <= 0) {
    return "size " + detail::Describe(size_) + " must be above zero on every axis";
  }
  return {};
}

}  // namespace hf::physics
