/*
 * Walks the view's observers in order and adds up how many values each one takes in the stream, so
 * the total on reaching a component is the index of its first value.
 */
#include "game/referee/PlayerStreamSlots.h"

#include "game/netsync/PlayerAnimationSync.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/V_LookSync.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/view/NetworkTransformSync.h"
#include "net/view/NetworkView.h"

namespace hf {

std::optional<PlayerStreamSlots> FindPlayerStreamSlots(const net::NetworkView& view) {
  PlayerStreamSlots out;
  std::size_t at = 0;
  for (net::StreamObserver* o : view.observers()) {
    if (auto* t = dynamic_cast<net::NetworkTransformSync*>(o)) {
      // Position comes before rotation, so its index is taken before the count moves on. A
      // transform that syncs both and stands first takes 0 and 1, and a PlayerHealth next gets hp
      // = 2.
      if (t->syncPosition) out.position = at;
      at += (t->syncPosition ? 1 : 0) + (t->syncRotation ? 1 : 0);
    } else if (dynamic_cast<PlayerHealth*>(o)) {
      out.hp = at;
      at += PlayerHealth::kStreamValues;
    } else if (dynamic_cast<PlayerSync*>(o)) {
      at += PlayerSync::kStreamValues;
    } else if (dynamic_cast<V_LookSync*>(o)) {
      at += V_LookSync::kStreamValues;
    } else if (dynamic_cast<PlayerWeaponManager*>(o)) {
      at += PlayerWeaponManager::kStreamValues;
    } else if (dynamic_cast<PlayerAnimationSync*>(o)) {
      at += PlayerAnimationSync::kStreamValues;
    } else {
      // One component of unknown length would shift every index after it, so no partial layout is
      // returned.
      return std::nullopt;
    }
  }
  out.values = at;
  return out;
}

}  // namespace hf
