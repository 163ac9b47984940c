/*
 * Moves the object along a bob driven by one running phase, timer. Each physics step takes the
 * sine values, picks a target and then stores the speed and size for the next step, so a change of
 * gait takes effect one step late.
 */
#include "game/movement/WalkSway.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/movement/FPSController.h"

namespace hf {

namespace {
constexpr float kTwoPi = 6.2831855f;
}

void WalkSway::Awake() {
  midpoint = transform().localPosition();
}

void WalkSway::FixedUpdate() {
  FPSController* controller = player_controller.Get();
  bool moving = controller && controller->IsMoving();
  float a = std::sin(2 * timer);
  float b = std::sin(timer);
  // Added per step with no time factor: at 0.21 a full cycle takes about 30 steps, at 0.1 about
  // 63. Taking off a full turn leaves both sines unchanged and keeps the phase small.
  timer += bobbingSpeed;
  if (timer > kTwoPi) timer -= kTwoPi;

  engine::Vector3 target = midpoint;
  if (a != 0) {
    // In the air the hands sink towards the camera's own origin.
    target =
        controller && controller->IsGrounded()
            ? engine::Vector3(midpoint.x + b * BobbingAmount, midpoint.y + a * BobbingAmount, 0)
            : engine::Vector3(0.0f);
  }

  if (moving) {
    bobbingSpeed = running ? runBobbingSpeed : walkBobbingSpeed;
    BobbingAmount = bobbingAmount;
  } else {
    bobbingSpeed = idleBobbingSpeed;
    BobbingAmount = 0.3f * bobbingAmount;
  }

  float t = app().clock().fixedDeltaTime() * smooth;
  transform().SetLocalPosition(engine::math::Lerp(transform().localPosition(), target, t));
}

}  // namespace hf
