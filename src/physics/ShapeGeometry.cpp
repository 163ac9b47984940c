/*
 * Answers where a point lies relative to a box, sphere or capsule. ClosestPoint and SurfaceNormal
 * both undo the pose to bring the point into the shape's own axes, solve there, and rotate the
 * result back. A capsule is handled as a sphere centred on the nearest point of its inner segment.
 * Neither function checks the sizes it is given; HasVolume is the separate test for that.
 */
#include "physics/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace hf::physics {

namespace {
constexpr float kMinDimension = 1e-6f;

bool Positive(float v) {
  return std::isfinite(v) && v > kMinDimension;
}
}  // namespace

bool IsFinite(const engine::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool ShapeGeometry::HasVolume() const {
  switch (kind) {
    case Kind::Box:
      return Positive(halfExtents.x) && Positive(halfExtents.y) && Positive(halfExtents.z);
    case Kind::Sphere:
      return Positive(radius);
    case Kind::Capsule:
      // A zero halfSegment passes, since the capsule is then a sphere. The axis must be 0 to 2
      // because it is used as a vector index.
      return Positive(radius) && std::isfinite(halfSegment) && halfSegment >= 0 && axis >= 0 &&
             axis <= 2;
  }
  return false;
}

engine::Vector3 ClosestPoint(const ShapeGeometry& shape, const ShapePose& pose,
                             const engine::Vector3& point) {
  engine::Vector3 local = glm::inverse(pose.rotation) * (point - pose.position);
  engine::Vector3 closest = local;
  switch (shape.kind) {
    case ShapeGeometry::Kind::Box:
      closest = glm::clamp(local, -shape.halfExtents, shape.halfExtents);
      break;
    case ShapeGeometry::Kind::Sphere: {
      float d = glm::length(local);
      // Pulls an outside point straight in to the surface: with radius 2, a local (0, 0, 5) is
      // scaled by 0.4 to (0, 0, 2).
      if (d > shape.radius) closest = local * (shape.radius / d);
      break;
    }
    case ShapeGeometry::Kind::Capsule: {
      engine::Vector3 onSegment(0);
      onSegment[shape.axis] = std::clamp(local[shape.axis], -shape.halfSegment, shape.halfSegment);
      engine::Vector3 away = local - onSegment;
      float d = glm::length(away);
      if (d > shape.radius) closest = onSegment + away * (shape.radius / d);
      break;
    }
  }
  if (closest == local) return point;  // inside: no round trip through the rotation
  return pose.position + pose.rotation * closest;
}

engine::Vector3 SurfaceNormal(const ShapeGeometry& shape, const ShapePose& pose,
                              const engine::Vector3& point, const engine::Vector3& preferred,
                              float tolerance) {
  engine::Vector3 local = glm::inverse(pose.rotation) * (point - pose.position);
  engine::Vector3 outward = preferred;
  switch (shape.kind) {
    case ShapeGeometry::Kind::Box: {
      engine::Vector3 wanted = glm::inverse(pose.rotation) * preferred;
      // Below any dot product of unit vectors, so a value still under -1 after the loop means no
      // face was within tolerance.
      float best = -2;
      float nearest = -std::numeric_limits<float>::max();
      engine::Vector3 nearestFace = wanted;
      for (int i = 0; i < 3; ++i) {
        engine::Vector3 face(0);
        face[i] = local[i] < 0 ? -1.0f : 1.0f;
        // Signed distance past the face, negative inside: half extent 1 and local 0.98 give -0.02,
        // which a tolerance of 0.05 accepts.
        float outside = std::fabs(local[i]) - shape.halfExtents[i];
        if (outside > nearest) {
          nearest = outside;
          nearestFace = face;
        }
        if (outside >= -tolerance && glm::dot(face, wanted) > best) {
          best = glm::dot(face, wanted);
          outward = face;
        }
      }
      // The point is too deep for every face, so the one it is least far behind is used.
      if (best < -1) outward = nearestFace;
      break;
    }
    case ShapeGeometry::Kind::Sphere:
      outward = local;
      break;
    case ShapeGeometry::Kind::Capsule: {
      engine::Vector3 onSegment(0);
      onSegment[shape.axis] = std::clamp(local[shape.axis], -shape.halfSegment, shape.halfSegment);
      outward = local - onSegment;
      break;
    }
  }
  float len = glm::length(outward);
  // At a sphere's centre or on a capsule's segment there is no direction to normalise; `preferred`
  // is already in world space and needs no rotation.
  if (len < 1e-6f) return preferred;
  return pose.rotation * (outward / len);
}

}  // namespace hf::physics
