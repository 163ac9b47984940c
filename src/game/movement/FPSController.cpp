#include "game/movement/FPSController.h"

#include <glm/geometric.hpp>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"

namespace hf {

void FPSController::OffLadder() {
  onLadder = false;
  float v = app().input().GetAxis("Joystick Vertical");
  moveDirection = v > 0 ? glm::normalize(transform().forward()) * 5.0f : engine::Vector3(0.0f);
}

}  // namespace hf
