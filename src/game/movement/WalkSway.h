// Bobs the object it sits on (the first-person hands) while the player walks: sideways
// once and up and down twice per cycle, a figure of eight around the object's resting
// place, smaller while standing still. The phase advances per physics step.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace hf {

class FPSController;

class WalkSway : public engine::Component {
 public:
  engine::Ref<FPSController> player_controller;
  float walkBobbingSpeed = 0.21f;
  float runBobbingSpeed = 0.35f;
  float idleBobbingSpeed = 0.1f;
  float bobbingAmount = 0.1f;
  float smooth = 1;
  engine::Vector3 midpoint{0.0f};
  float timer = 0;
  float bobbingSpeed = 0;
  float BobbingAmount = 0;
  bool running = false;

  void Awake() override;
  void FixedUpdate() override;
};

}  // namespace hf
