// Footsteps of every player, local or remote, paced by the posture: the owner's copy
// reads the movement controller, the other copies the flags streamed by PlayerSync.
// A step cycle runs while the player moves; each time it passes the next step's mark
// one random clip plays. The cycle keeps its place while the player stands still.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/movement/IntervalData.h"

namespace hf::engine {
class AudioClip;
class AudioSource;
}  // namespace hf::engine

namespace hf {

class FPSController;
class PlayerSync;

class PlayerFootSteeps : public engine::Component {
 public:
  engine::Ref<engine::AudioSource> audioSource;
  std::vector<engine::AudioClip*> stepClips;
  std::vector<IntervalData> intervalData;
  float stepCycle = 0;
  float nextStep = 0;
  MoveState moveState = MoveState::Idle;
  engine::Ref<FPSController> fpsController;
  engine::Ref<PlayerSync> playerSync;

  void Awake() override;
  void Update() override {
    UpdateState();
    UpdateFootSteps();
  }

  void SetState(MoveState state) { moveState = state; }
  // The first record for `state`; a record of zeros (and an error logged) when none is.
  IntervalData GetInterval(MoveState state);
  void PlayFootStep();
  void UpdateState();
  void UpdateFootSteps();

 private:
  bool IsLocal() const;
};

}  // namespace hf
