// Footstep sounds of the locally owned player, by surface and gait. Each time the
// character controller touches a floor while grounded, the touched object's tag picks
// the surface and the character's speed the gait; one random clip of the surface plays
// at the gait's volume, then the steps stay silent for the gait's step length. It also
// pushes light loose bodies that the character walks into.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"

namespace hf::engine {
class AudioClip;
class AudioSource;
}  // namespace hf::engine
namespace hf::physics {
class CharacterController;
}

namespace hf {

class FPSController;

class FootSteps : public engine::Component {
 public:
  using Clips = std::vector<engine::AudioClip*>;

  Clips concrete, grass, wood, dirt, metal;
  float audioStepLengthCrouch = 0.75f;
  float audioStepLengthWalk = 0.45f;
  float audioStepLengthRun = 0.25f;
  float minWalkSpeed = 5;
  float maxWalkSpeed = 9;
  float audioVolumeCrouch = 0.2f;
  float audioVolumeWalk = 0.3f;
  float audioVolumeRun = 0.3f;
  bool step = true;
  engine::Ref<engine::AudioSource> soundsGO;
  engine::Ref<physics::CharacterController> cc;
  engine::Ref<FPSController> fpscontroller;
  std::string curMat;

  void OnEnable() override;
  void OnControllerColliderHit(const physics::ControllerColliderHit& hit) override;

  engine::Routine CrouchOnConcrete();
  engine::Routine WalkOnConcrete();
  engine::Routine RunOnConcrete();
  engine::Routine CrouchOnGrass();
  engine::Routine WalkOnGrass();
  engine::Routine RunOnGrass();
  engine::Routine CrouchOnWood();
  engine::Routine WalkOnWood();
  engine::Routine RunOnWood();
  engine::Routine CrouchOnDirt();
  engine::Routine WalkOnDirt();
  engine::Routine RunOnDirt();
  engine::Routine CrouchOnMetal();
  engine::Routine WalkOnMetal();
  engine::Routine RunOnMetal();

 private:
  enum class Gait { Crouch, Walk, Run };
  // One step: a random clip of `clips` at `volume`, then `length` seconds of silence.
  engine::Routine Step(const Clips* clips, float volume, float length);
  engine::Routine StepOn(const Clips& clips, Gait gait);
};

}  // namespace hf
