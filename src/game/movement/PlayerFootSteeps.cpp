/*
 * Turns a player's movement into footstep sounds. Awake finds the two possible sources; each frame
 * UpdateState reduces one of them to a MoveState, and UpdateFootSteps uses it to advance stepCycle
 * and play a clip once that passes nextStep. The state has to be set first, or the pacing would
 * follow the previous frame's posture.
 */
#include "game/movement/PlayerFootSteeps.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerManager.h"
#include "net/view/NetworkView.h"

namespace hf {

void PlayerFootSteeps::Awake() {
  if (PlayerManager* root = gameObject().GetComponentInParent<PlayerManager>()) {
    fpsController = root->fpsController;
    playerSync = root->playerSync;
  }
  // A player object without a root component (a test body, a sample) uses its own.
  if (!fpsController) fpsController = GetComponent<FPSController>();
  if (!playerSync) playerSync = GetComponent<PlayerSync>();
}

bool PlayerFootSteeps::IsLocal() const {
  // Without a network view the object belongs to nobody else.
  auto* view = gameObject().GetComponentInParent<net::NetworkView>();
  return !view || view->IsMine();
}

void PlayerFootSteeps::UpdateState() {
  bool moving = false, grounded = false, crouching = false;
  if (IsLocal()) {
    if (FPSController* c = fpsController.Get()) {
      moving = c->IsMoving();
      grounded = c->IsGrounded();
      crouching = c->IsCrouching();
    }
  } else if (PlayerSync* s = playerSync.Get()) {
    moving = s->walkNetwork;
    grounded = s->groundedNetwork;
    crouching = s->crouchNetwork;
  }
  // Crouching counts only while moving on the ground. If the source for this copy is missing, the
  // flags stay false and the player is idle.
  if (!moving || !grounded) {
    SetState(MoveState::Idle);
  } else {
    SetState(crouching ? MoveState::Crouch : MoveState::Walk);
  }
}

void PlayerFootSteeps::UpdateFootSteps() {
  if (moveState == MoveState::Idle) return;
  IntervalData data = GetInterval(moveState);
  stepCycle += data.stepSpeed * app().clock().deltaTime();
  // With stepSpeed 2 and stepInterval 1 a step sounds about every half second: the cycle gains 2
  // per second and the next mark lies 1 ahead.
  if (stepCycle > nextStep) {
    nextStep = stepCycle + data.stepInterval;
    PlayFootStep();
  }
}

IntervalData PlayerFootSteeps::GetInterval(MoveState state) {
  for (const IntervalData& d : intervalData) {
    if (d.state == state) return d;
  }
  app().log().Error("Interval footsteep not found");
  return IntervalData{};
}

void PlayerFootSteeps::PlayFootStep() {
  if (stepClips.empty() || !audioSource) return;
  int i = app().random().Range(0, static_cast<int>(stepClips.size()));
  audioSource->PlayOneShot(stepClips[static_cast<std::size_t>(i)], 1.0f);
}

}  // namespace hf
