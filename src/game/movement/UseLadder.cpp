/*
 * Holds a player's ladder state and turns joystick input into climbing. Entering a trigger tagged
 * "Ladder" stores its climb direction and tells the movement controller through OnLadder; leaving
 * one calls OffLadder. LadderUpdate does not test for a latch itself, so its caller must do so.
 */
#include "game/movement/UseLadder.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/movement/FPSController.h"
#include "game/movement/JoystickInput.h"
#include "game/movement/Ladder.h"
#include "physics/CharacterController.h"
#include "physics/Collider.h"

namespace hf {

void UseLadder::Awake() {
  if (!fpscontroller) fpscontroller = GetComponent<FPSController>();
  if (!controller) controller = GetComponent<physics::CharacterController>();
}

void UseLadder::OnTriggerEnter(physics::Collider& other) {
  // Only the player this phone moves climbs here; other players' copies are moved by
  // their owners.
  if (!enabled() || !other.gameObject().CompareTag("Ladder")) return;
  LatchLadder(other.gameObject());
}

void UseLadder::OnTriggerExit(physics::Collider& other) {
  if (!enabled() || !other.gameObject().CompareTag("Ladder")) return;
  UnlatchLadder();
}

void UseLadder::LatchLadder(engine::GameObject& latchedLadder) {
  currentLadder = latchedLadder.GetComponent<Ladder>();
  // A tagged object without a Ladder component still latches, but with a zero climb direction.
  climbDirection = currentLadder ? currentLadder->ClimbDirection() : engine::Vector3(0.0f);
  if (fpscontroller) fpscontroller->OnLadder();
}

void UseLadder::UnlatchLadder() {
  currentLadder = nullptr;
  if (fpscontroller) fpscontroller->OffLadder();
}

void UseLadder::LadderUpdate() {
  float h = ReadJoystick(app().input(), "Joystick Horizontal");
  float v = ReadJoystick(app().input(), "Joystick Vertical");
  engine::Vector3 vertical = engine::math::Normalized(climbDirection) * v;
  engine::Vector3 look = mainCamera ? mainCamera->transform().forward() : transform().forward();
  // A forward vector of unit length has y = -0.4 at about 24 degrees below level. Looking lower,
  // say y = -0.5, reverses the climb part, so pushing forward goes against climbDirection and
  // pulling back goes along it.
  if (!(look.y > climbDownThreshold)) vertical = -vertical;
  lateralMove = transform().TransformDirection(engine::Vector3(h, 0.0f, v));
  ladderMovement = vertical + lateralMove;
  if (controller && controller->isActiveAndEnabled()) {
    // Move gets a distance, not a speed: at climbSpeed 6 and a frame of 0.02 s, a movement vector
    // of length 1 becomes 0.12 units.
    controller->Move(ladderMovement * climbSpeed * app().clock().deltaTime());
  }
}

}  // namespace hf
