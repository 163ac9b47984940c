// What a ray or sphere cast hit: the collider, where, the surface normal there and how
// far along the cast. The collider is held by a generation-checked handle, so a hit kept
// across frames reads as none once the collider is destroyed.
#pragma once

#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace hf::engine {
class GameObject;
class Transform;
}  // namespace hf::engine

namespace hf::physics {

class Collider;
class Rigidbody;

struct RaycastHit {
  engine::Ref<Collider> collider;
  engine::Vector3 point{0};
  engine::Vector3 normal{0};
  float distance = 0;

  // The hit collider's object, its transform and its rigid body; null when there is none.
  engine::GameObject* gameObject() const;
  engine::Transform* transform() const;
  Rigidbody* rigidbody() const;
};

}  // namespace hf::physics
