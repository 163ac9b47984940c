/*
 * Looks the hit collider up through its handle each time, so these accessors can turn null later
 * while point, normal and distance keep their values.
 */
#include "physics/RaycastHit.h"

#include "physics/Collider.h"

namespace hf::physics {

engine::GameObject* RaycastHit::gameObject() const {
  Collider* c = collider.Get();
  return c ? &c->gameObject() : nullptr;
}

engine::Transform* RaycastHit::transform() const {
  Collider* c = collider.Get();
  return c ? &c->transform() : nullptr;
}

Rigidbody* RaycastHit::rigidbody() const {
  Collider* c = collider.Get();
  return c ? c->attachedRigidbody() : nullptr;
}

}  // namespace hf::physics
