// Ladder climbing of the local player: latches to a ladder volume it walks into, climbs
// it with the joystick while latched (the movement controller hands its frame over), and
// lets go when it leaves the volume or dies.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace hf::physics {
class CharacterController;
}  // namespace hf::physics

namespace hf {

class FPSController;
class Ladder;

class UseLadder : public engine::Component {
 public:
  float climbSpeed = 6;  // template setting
  // Camera forward height at or below which pushing forward climbs down.
  static constexpr float climbDownThreshold = -0.4f;
  engine::Vector3 climbDirection{0.0f};
  engine::Vector3 lateralMove{0.0f};
  engine::Vector3 ladderMovement{0.0f};
  engine::Ref<Ladder> currentLadder;
  engine::Ref<engine::GameObject> mainCamera;
  engine::Ref<physics::CharacterController> controller;
  engine::Ref<FPSController> fpscontroller;

  void Awake() override;
  void OnTriggerEnter(physics::Collider& other) override;
  void OnTriggerExit(physics::Collider& other) override;

  void LatchLadder(engine::GameObject& latchedLadder);
  void UnlatchLadder();
  // One frame of climbing, instead of the controller's own movement.
  void LadderUpdate();
};

}  // namespace hf
