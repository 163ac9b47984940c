/*
 * Reaches the touched collider's object, transform and rigid body through the handle inherited
 * from ColliderHit, answering null when that handle no longer resolves.
 */
#include "physics/ControllerColliderHit.h"

#include "physics/Collider.h"

namespace hf::physics {

engine::GameObject* ControllerColliderHit::gameObject() const {
  Collider* c = collider.Get();
  return c ? &c->gameObject() : nullptr;
}

engine::Transform* ControllerColliderHit::transform() const {
  Collider* c = collider.Get();
  return c ? &c->transform() : nullptr;
}

Rigidbody* ControllerColliderHit::rigidbody() const {
  Collider* c = collider.Get();
  return c ? c->attachedRigidbody() : nullptr;
}

}  // namespace hf::physics
