// The collider a query or a move touched, held by a generation-checked handle: a hit kept
// across frames reads as none once the collider is destroyed.
#pragma once

#include "engine/core/Object.h"

namespace hf::engine {
class GameObject;
class Transform;
}  // namespace hf::engine

namespace hf::physics {

class Collider;
class Rigidbody;

struct ColliderHit {
  engine::Ref<Collider> collider;

  // The collider's object, its transform and its rigid body; null when there is none.
  engine::GameObject* gameObject() const;
  engine::Transform* transform() const;
  Rigidbody* rigidbody() const;
};

}  // namespace hf::physics
