// The local player's movement controller. So far it carries the posture, the ladder
// flag and the move direction that the player root and the ladder code use; walking,
// crouching, jumping, falling and swimming join it with the rest of movement.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf {

class FPSController : public engine::Component {
 public:
  int state = 0;  // posture: 0 standing, 1 crouching, 2 prone (swimming)
  bool onLadder = false;
  engine::Vector3 moveDirection{0.0f};

  // Leaving a ladder: a forward push carries the player over its top.
  void OffLadder();
};

}  // namespace hf
