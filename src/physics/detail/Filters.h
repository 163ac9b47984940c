// Which Bullet objects a query, a trigger, the controller's sweeps and the contact solver
// see. Queries filter in their own callbacks (Bullet's group test is two-way), with the
// object's layer bit kept as the broadphase filter group.
#pragma once

#include <cstdint>

#include "physics/detail/Proxies.h"

namespace hf::physics::detail {

struct LayerFilter {
  std::uint32_t mask = ~0u;
  bool triggers = true;

  bool Accepts(const ColliderProxy& p) const {
    if (!p.inBullet || (p.isTrigger && !triggers)) return false;
    auto group = static_cast<std::uint32_t>(p.bt.getBroadphaseHandle()->m_collisionFilterGroup);
    return (group & mask) != 0;
  }
};

// A trigger sees controllers and colliders moving with a body; a trigger that moves with
// a body itself sees every other collider too. Never colliders of its own object.
bool CountsForTrigger(const ColliderProxy& trigger, const ColliderProxy& candidate);
// The controller is stopped by solid colliders other than itself and its children.
bool BlocksController(const ColliderProxy& self, const ColliderProxy& candidate);
// Contacts are needed where a dynamic body meets something solid outside its own hierarchy.
bool NeedsContacts(const Proxy& a, const Proxy& b);

}  // namespace hf::physics::detail
