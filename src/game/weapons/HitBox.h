// A body-part collider of a player's skin; hits on it count `multiplier` times.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class HitBox : public engine::Component {
 public:
  float multiplier = 1;
};

}  // namespace hf
