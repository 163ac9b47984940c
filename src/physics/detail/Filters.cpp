/*
 * Decides from proxy state and transform parentage which pairs matter, without looking at
 * distance. The trigger and controller tests are one-way, with the collider that is looking passed
 * first; the contact test gives the same answer in either order.
 */
#include "physics/detail/Filters.h"

#include "engine/core/GameObject.h"

namespace hf::physics::detail {

namespace {
bool Related(const engine::GameObject& a, const engine::GameObject& b) {
  return a.transform().IsChildOf(b.transform()) || b.transform().IsChildOf(a.transform());
}
}  // namespace

bool CountsForTrigger(const ColliderProxy& trigger, const ColliderProxy& candidate) {
  if (&candidate == &trigger || !candidate.inBullet || candidate.owner == trigger.owner)
    return false;
  if (trigger.body) return true;
  return candidate.isController || candidate.body != nullptr;
}

bool BlocksController(const ColliderProxy& self, const ColliderProxy& candidate) {
  if (&candidate == &self || !candidate.inBullet || candidate.isTrigger) return false;
  // One-way on purpose of the test: a collider on the controller's parent still blocks it.
  return !candidate.owner->transform().IsChildOf(self.owner->transform());
}

bool NeedsContacts(const Proxy& a, const Proxy& b) {
  auto dynamicBody = [](const Proxy& p) {
    return p.kind == Proxy::Kind::Body && static_cast<const BodyProxy&>(p).collidesAsDynamic();
  };
  bool aDynamic = dynamicBody(a);
  if (!aDynamic && !dynamicBody(b)) return false;
  // When both are dynamic, `other` is b. A kinematic body can only be `other`, and still needs a
  // solid shape to be met.
  const Proxy& other = aDynamic ? b : a;
  if (other.kind == Proxy::Kind::Body) {
    if (!static_cast<const BodyProxy&>(other).hasSolid) return false;
  } else {
    // A body's own colliders stand in for it in queries only; triggers never push.
    const auto& c = static_cast<const ColliderProxy&>(other);
    if (c.body || c.isTrigger) return false;
  }
  return !Related(*a.owner, *b.owner);
}

}  // namespace hf::physics::detail
