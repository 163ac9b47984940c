/*
 * Turns controller contacts into footsteps and pushes. OnControllerColliderHit reads the
 * controller's speed and the touched object's tag, pushes a light body, and then narrows the
 * contact down to a clip list and a gait. StepOn looks up that gait's volume and length, and Step
 * plays the sound and holds the flag step false while it waits, so contacts in between start
 * nothing. On another player's copy OnEnable switches the component off.
 */
#include "game/movement/FootSteps.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "game/movement/FPSController.h"
#include "net/view/NetworkView.h"
#include "physics/CharacterController.h"
#include "physics/ControllerColliderHit.h"
#include "physics/Rigidbody.h"

namespace hf {

namespace {

// Bodies lighter than this are pushed along when walked into.
constexpr float kPushableMass = 10;
constexpr float kPushSpeed = 5;
// Contacts whose normal points less upwards than this are walls, not floors.
constexpr float kFloorNormalY = 0.3f;
constexpr float kStandStillSpeed = 0.5f;

}  // namespace

void FootSteps::OnEnable() {
  // If a Step were cut off during its wait, step would stay false and mute the feet; enabling
  // starts afresh.
  step = true;
  // A copy without a network view belongs to nobody else (an offline scene).
  auto* view = GetComponent<net::NetworkView>();
  if (view && !view->IsMine()) SetEnabled(false);
}

void FootSteps::OnControllerColliderHit(const physics::ControllerColliderHit& hit) {
  physics::CharacterController* controller = cc.Get();
  float v = controller ? engine::math::Length(controller->velocity()) : 0.0f;
  engine::GameObject* touched = hit.gameObject();
  curMat = touched ? touched->tag() : std::string();

  if (physics::Rigidbody* body = hit.rigidbody();
      body && !body->isKinematic() && body->mass() < kPushableMass) {
    // The push comes before the footstep tests, so it also works when prone or between steps.
    // Moving along (1, 0, 0), each contact adds 5 to the body's x velocity; the vertical part is
    // dropped.
    engine::Vector3 push(hit.moveDirection.x, 0, hit.moveDirection.z);
    body->SetVelocity(body->velocity() + push * kPushSpeed);
  }

  FPSController* fps = fpscontroller.Get();
  if ((fps && fps->state == 2) || !step || !controller || !controller->isGrounded()) return;
  if (!(hit.normal.y > kFloorNormalY)) return;

  const Clips* clips = nullptr;
  // Untagged ground sounds like concrete, while a tag outside this list, such as Platform or
  // Ladder, makes no step.
  if (curMat == "Untagged" || curMat == "Concrete") {
    clips = &concrete;
  } else if (curMat == "Grass") {
    clips = &grass;
  } else if (curMat == "Wood") {
    clips = &wood;
  } else if (curMat == "Dirt") {
    clips = &dirt;
  } else if (curMat == "Metal") {
    clips = &metal;
  } else {
    return;
  }

  // A speed exactly on a limit belongs to no gait and makes no step.
  Gait gait;
  // At the default limits a speed of 4 is a crouch, 6 a walk and 10 a run.
  if (v > maxWalkSpeed) {
    gait = Gait::Run;
  } else if (v > minWalkSpeed && v < maxWalkSpeed) {
    gait = Gait::Walk;
  } else if (v > kStandStillSpeed && v < minWalkSpeed) {
    gait = Gait::Crouch;
  } else {
    return;
  }
  StartCoroutine(StepOn(*clips, gait));
}

engine::Routine FootSteps::StepOn(const Clips& clips, Gait gait) {
  switch (gait) {
    case Gait::Crouch:
      return Step(&clips, audioVolumeCrouch, audioStepLengthCrouch);
    case Gait::Walk:
      return Step(&clips, audioVolumeWalk, audioStepLengthWalk);
    case Gait::Run:
      break;
  }
  return Step(&clips, audioVolumeRun, audioStepLengthRun);
}

// An empty clip list or a missing audio source still waits out the length, so the pace holds
// without sound.
engine::Routine FootSteps::Step(const Clips* clips, float volume, float length) {
  step = false;
  if (!clips->empty() && soundsGO) {
    int i = app().random().Range(0, static_cast<int>(clips->size()));
    soundsGO->PlayOneShot((*clips)[static_cast<std::size_t>(i)], volume);
  }
  co_await engine::Wait(length);
  step = true;
}

// These public routines fix the surface and gait and go straight to StepOn, without the tests for
// step, ground contact and speed that OnControllerColliderHit makes.
engine::Routine FootSteps::CrouchOnConcrete() {
  return StepOn(concrete, Gait::Crouch);
}
engine::Routine FootSteps::WalkOnConcrete() {
  return StepOn(concrete, Gait::Walk);
}
engine::Routine FootSteps::RunOnConcrete() {
  return StepOn(concrete, Gait::Run);
}
engine::Routine FootSteps::CrouchOnGrass() {
  return StepOn(grass, Gait::Crouch);
}
engine::Routine FootSteps::WalkOnGrass() {
  return StepOn(grass, Gait::Walk);
}
engine::Routine FootSteps::RunOnGrass() {
  return StepOn(grass, Gait::Run);
}
engine::Routine FootSteps::CrouchOnWood() {
  return StepOn(wood, Gait::Crouch);
}
engine::Routine FootSteps::WalkOnWood() {
  return StepOn(wood, Gait::Walk);
}
engine::Routine FootSteps::RunOnWood() {
  return StepOn(wood, Gait::Run);
}
engine::Routine FootSteps::CrouchOnDirt() {
  return StepOn(dirt, Gait::Crouch);
}
engine::Routine FootSteps::WalkOnDirt() {
  return StepOn(dirt, Gait::Walk);
}
engine::Routine FootSteps::RunOnDirt() {
  return StepOn(dirt, Gait::Run);
}
engine::Routine FootSteps::CrouchOnMetal() {
  return StepOn(metal, Gait::Crouch);
}
engine::Routine FootSteps::WalkOnMetal() {
  return StepOn(metal, Gait::Walk);
}
engine::Routine FootSteps::RunOnMetal() {
  return StepOn(metal, Gait::Run);
}

}  // namespace hf
