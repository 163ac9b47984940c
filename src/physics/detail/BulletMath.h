// Conversions between the engine's glm types and Bullet's.
#pragma once

#include <LinearMath/btTransform.h>

#include "engine/math/Types.h"
#include "physics/ShapeGeometry.h"

namespace hf::physics::detail {

inline btVector3 ToBt(const engine::Vector3& v) {
  return btVector3(v.x, v.y, v.z);
}
// The component order differs: Bullet's constructor takes w last, the engine's takes it first.
inline btQuaternion ToBt(const engine::Quaternion& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
// Carries placement only; sizes and scale are already in the ShapeGeometry.
inline btTransform ToBt(const ShapePose& p) {
  return btTransform(ToBt(p.rotation), ToBt(p.position));
}

// Bullet's unused fourth component is dropped.
inline engine::Vector3 FromBt(const btVector3& v) {
  return engine::Vector3(v.x(), v.y(), v.z());
}
inline engine::Quaternion FromBt(const btQuaternion& q) {
  return engine::Quaternion(q.w(), q.x(), q.y(), q.z());
}

}  // namespace hf::physics::detail
