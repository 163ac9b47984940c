#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/data/ObjectDef.h"
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/movement/FPSController.h"
#include "game/movement/Ladder.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/PlatformMover.h"
#include "game/movement/UseLadder.h"
#include "game/movement/WaterVolume.h"
#include "physics/CharacterController.h"

namespace hf {

void RegisterMovementTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<FPSController>("FPSController")
      .Field("state", &FPSController::state)
      .Field("useladder", &FPSController::useladder)
      .Field("proneSpeed", &FPSController::proneSpeed)
      .Field("crouchSpeed", &FPSController::crouchSpeed)
      .Field("walkSpeed", &FPSController::walkSpeed)
      .Field("jumpSpeed", &FPSController::jumpSpeed)
      .Field("baseGravity", &FPSController::baseGravity)
      .Field("normalFDTreshold", &FPSController::normalFDTreshold)
      .Field("proneFDTreshold", &FPSController::proneFDTreshold)
      .Field("fallDamageMultiplier", &FPSController::fallDamageMultiplier)
      .Field("slideSpeed", &FPSController::slideSpeed)
      .Field("antiBumpFactor", &FPSController::antiBumpFactor)
      .Field("antiBunnyHopFactor", &FPSController::antiBunnyHopFactor)
      .Field("airControl", &FPSController::airControl)
      .Field("airSpeed", &FPSController::airSpeed)
      .Field("slideLimit", &FPSController::slideLimit)
      .Field("cameraGO", &FPSController::cameraGO)
      .Field("bodyHitSound", &FPSController::bodyHitSound)
      .Field("fallEffect", &FPSController::fallEffect)
      .Field("aSource", &FPSController::aSource)
      .Field("waterSource", &FPSController::waterSource)
      .Field("enterPool", &FPSController::enterPool)
      .Field("enterPoolSplash", &FPSController::enterPoolSplash)
      .Field("inhale", &FPSController::inhale)
      .Field("waterSplash", &FPSController::waterSplash)
      .Field("normalHeight", &FPSController::normalHeight)
      .Field("crouchHeight", &FPSController::crouchHeight)
      .Field("proneHeight", &FPSController::proneHeight)
      .Field("crouchProneSpeed", &FPSController::crouchProneSpeed);
  registry.AddComponent<UseLadder>("UseLadder")
      .Field("climbSpeed", &UseLadder::climbSpeed)
      .Field("mainCamera", &UseLadder::mainCamera)
      .Field("controller", &UseLadder::controller)
      .Field("fpscontroller", &UseLadder::fpscontroller);
  registry.AddComponent<Ladder>("Ladder").Validate(&Ladder::Validate);
  registry.AddComponent<WaterVolume>("WaterVolume").Validate(&WaterVolume::Validate);
  registry.AddComponent<PlatformMover>("PlatformMover")
      .Field("waypoints", &PlatformMover::waypoints)
      .Field("speed", &PlatformMover::speed)
      .Field("pause", &PlatformMover::pause)
      .Validate(&PlatformMover::Validate);
  registry.AddComponent<MouseLookCustom>("MouseLookCustom")
      .Field("cameraTransform", &MouseLookCustom::cameraTransform);
}

}  // namespace hf
