// The pace of the footsteps of one moving state: how far apart the steps are on the
// step cycle, and how fast the cycle runs.
#pragma once

#include <string>

namespace hf {

enum class MoveState : int { Idle = 0, Walk = 1, Crouch = 2 };

struct IntervalData {
  std::string name;  // a label for the template
  MoveState state = MoveState::Idle;
  float stepInterval = 0;  // step-cycle units between steps
  float stepSpeed = 0;     // step-cycle units per second
};

}  // namespace hf
