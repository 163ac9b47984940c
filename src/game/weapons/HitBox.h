// A body-part collider of a player's skin; hits on it count `multiplier` times, damage
// and knockback alike.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf {

class HitBox : public engine::Component {
 public:
  float multiplier = 1;

  // Sends the hit to the client that owns this body's player. False, with an error
  // line, when the body belongs to no known player or its owner has left.
  bool TakeDamage(float damage, engine::Vector3 hitPoint, engine::Vector3 direction, float impact,
                  std::string fromPlayerId);
};

}  // namespace hf
