/*
 * Builds the Bullet shape for a collider's volume and measures how thin that volume is. Sizes
 * arrive already scaled, and the shape is centred on its own origin, so position and rotation are
 * left to the collision object. The caller owns the returned shape.
 */
#include "physics/detail/Proxies.h"

#include <algorithm>

#include "physics/detail/BulletMath.h"

namespace hf::physics::detail {

namespace {
// Bullet keeps a box's margin inside its extents and rounds its edges by it; small
// boxes get a margin to match their size.
constexpr float kBoxMargin = 0.04f;
}  // namespace

std::unique_ptr<btCollisionShape> MakeShape(const ShapeGeometry& g) {
  switch (g.kind) {
    case ShapeGeometry::Kind::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(g.halfExtents));
      float smallest = std::min({g.halfExtents.x, g.halfExtents.y, g.halfExtents.z});
      // A smallest half extent of 0.1 gives a margin of 0.025; from 0.16 upwards the 0.04 cap
      // applies.
      box->setMargin(std::min(kBoxMargin, smallest * 0.25f));
      return box;
    }
    case ShapeGeometry::Kind::Sphere:
      return std::make_unique<btSphereShape>(g.radius);
    case ShapeGeometry::Kind::Capsule: {
      // With no segment between its two centres the capsule is just a sphere.
      if (g.halfSegment <= 0) return std::make_unique<btSphereShape>(g.radius);
      // Bullet's capsule height is the distance between the sphere centres, without the caps.
      float length = g.halfSegment * 2;
      if (g.axis == 0) return std::make_unique<btCapsuleShapeX>(g.radius, length);
      if (g.axis == 2) return std::make_unique<btCapsuleShapeZ>(g.radius, length);
      return std::make_unique<btCapsuleShape>(g.radius, length);
    }
  }
  return nullptr;
}

float SmallestHalfExtent(const ShapeGeometry& g) {
  switch (g.kind) {
    case ShapeGeometry::Kind::Box:
      return std::min({g.halfExtents.x, g.halfExtents.y, g.halfExtents.z});
    case ShapeGeometry::Kind::Sphere:
    case ShapeGeometry::Kind::Capsule:
      // A capsule is never thinner than its radius, since its long axis adds halfSegment to it.
      return g.radius;
  }
  return 0;
}

}  // namespace hf::physics::detail
