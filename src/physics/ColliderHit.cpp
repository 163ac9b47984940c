/*
 * Resolves the stored handle afresh on each call and works from the collider it yields, so nothing
 * here keeps a raw pointer between calls.
 */
#include "physics/ColliderHit.h"

#include "physics/Collider.h"

namespace hf::physics {

engine::GameObject* ColliderHit::gameObject() const {
  Collider* c = collider.Get();
  return c ? &c->gameObject() : nullptr;
}

engine::Transform* ColliderHit::transform() const {
  Collider* c = collider.Get();
  return c ? &c->transform() : nullptr;
}

Rigidbody* ColliderHit::rigidbody() const {
  Collider* c = collider.Get();
  return c ? c->attachedRigidbody() : nullptr;
}

}  // namespace hf::physics
