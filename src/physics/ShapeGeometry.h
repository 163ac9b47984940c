// The world-space volume of a collider: a box, sphere or capsule with its placement,
// sizes already multiplied by the object's scale. Shared by the Bullet shapes and the
// exact distance tests of the queries.
#pragma once

#include "engine/math/Types.h"

namespace hf::physics {

struct ShapeGeometry {
  enum class Kind { Box, Sphere, Capsule };
  Kind kind = Kind::Sphere;
  engine::Vector3 halfExtents{0};  // box
  float radius = 0;                // sphere, capsule
  float halfSegment = 0;           // capsule: half the distance between its two sphere centres
  int axis = 1;                    // capsule: 0 x, 1 y, 2 z (local to the rotation)

  // Every dimension that matters is finite and above zero.
  bool HasVolume() const;
};

struct ShapePose {
  engine::Vector3 position{0};
  engine::Quaternion rotation{1, 0, 0, 0};
};

// The point of the volume closest to `point`; `point` itself when it lies inside.
engine::Vector3 ClosestPoint(const ShapeGeometry& shape, const ShapePose& pose,
                             const engine::Vector3& point);

// The outward normal of the surface at a point on (or within `tolerance` of) it. Where
// faces of a box meet at the point, the face whose normal is closest to `preferred`.
engine::Vector3 SurfaceNormal(const ShapeGeometry& shape, const ShapePose& pose,
                              const engine::Vector3& point, const engine::Vector3& preferred,
                              float tolerance);

// Whether all three components are finite.
bool IsFinite(const engine::Vector3& v);

}  // namespace hf::physics
