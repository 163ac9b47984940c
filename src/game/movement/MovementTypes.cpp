/*
 * Ties the movement components, one enum and one plain struct to the string names the type
 * registry knows them by. A single call runs through the list: most chains pair names with member
 * pointers, and some add a Validate check or named routines. No component is created or moved
 * here; the values belong to the instances, whose own methods use them. A member left out of a
 * chain, such as a running timer, gets no name from this function.
 */
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/data/ObjectDef.h"
#include "engine/data/TypeRegistry.h"
#include "engine/input/TouchPad.h"
#include "game/GameTypes.h"
#include "game/movement/FPSController.h"
#include "game/movement/FootSteps.h"
#include "game/movement/IntervalData.h"
#include "game/movement/Ladder.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/PlatformMover.h"
#include "game/movement/PlayerFootSteeps.h"
#include "game/movement/SmoothCamera.h"
#include "game/movement/StabilizeKickback.h"
#include "game/movement/TouchpadFireHelper.h"
#include "game/movement/UseLadder.h"
#include "game/movement/WalkSway.h"
#include "game/movement/WaterVolume.h"
#include "physics/CharacterController.h"

namespace hf {

// A name and its member pointer are separate arguments, so the compiler checks that the member
// exists but not that the text matches it. Renaming a member breaks the build here, while changing
// the text still compiles and makes the registry know the field by another name.
void RegisterMovementTypes(engine::TypeRegistry& registry) {
  // PlayerAnimationSync also reads `state` and streams crouching when it equals 1, so a value set
  // through this field matters outside movement too.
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
  // controller and fpscontroller may stay empty, because UseLadder::Awake then takes them from its
  // own object. mainCamera has no such search; without it LadderUpdate uses the object's own
  // forward direction. The current ladder and the move vectors are left out because climbing
  // rewrites them.
  registry.AddComponent<UseLadder>("UseLadder")
      .Field("climbSpeed", &UseLadder::climbSpeed)
      .Field("mainCamera", &UseLadder::mainCamera)
      .Field("controller", &UseLadder::controller)
      .Field("fpscontroller", &UseLadder::fpscontroller);
  registry.AddComponent<Ladder>("Ladder").Validate(&Ladder::Validate);
  // Validate does more than check: it finds the box, stores it in `col` and makes it a trigger.
  // While `col` is empty, SurfaceHeight falls back to the object's own height.
  registry.AddComponent<WaterVolume>("WaterVolume").Validate(&WaterVolume::Validate);
  // The running state (target_, direction_, waitLeft_) is private, so it cannot be named here;
  // Start sets it.
  registry.AddComponent<PlatformMover>("PlatformMover")
      .Field("waypoints", &PlatformMover::waypoints)
      .Field("speed", &PlatformMover::speed)
      .Field("pause", &PlatformMover::pause)
      .Validate(&PlatformMover::Validate);
  registry.AddComponent<MouseLookCustom>("MouseLookCustom")
      .Field("cameraTransform", &MouseLookCustom::cameraTransform)
      .Field("clampPitch", &MouseLookCustom::clampPitch)
      .Field("minPitchAngle", &MouseLookCustom::minPitchAngle)
      .Field("maxPitchAngle", &MouseLookCustom::maxPitchAngle);

  // Look, camera motion and footsteps.
  registry.AddComponent<TouchpadFireHelper>("TouchpadFireHelper")
      .Field("main_touchpad", &TouchpadFireHelper::main_touchpad)
      .Field("fire_touchpad", &TouchpadFireHelper::fire_touchpad);
  // bobbingAmount is the configured size of the bob. BobbingAmount, with a capital, is the size in
  // use and is rewritten in every FixedUpdate, so a value set there would not last.
  registry.AddComponent<WalkSway>("WalkSway")
      .Field("player_controller", &WalkSway::player_controller)
      .Field("walkBobbingSpeed", &WalkSway::walkBobbingSpeed)
      .Field("runBobbingSpeed", &WalkSway::runBobbingSpeed)
      .Field("idleBobbingSpeed", &WalkSway::idleBobbingSpeed)
      .Field("bobbingAmount", &WalkSway::bobbingAmount)
      .Field("smooth", &WalkSway::smooth)
      .Field("running", &WalkSway::running);
  // def and factor are left out because Awake and Update compute them.
  registry.AddComponent<SmoothCamera>("SmoothCamera")
      .Field("amount", &SmoothCamera::amount)
      .Field("maxAmount", &SmoothCamera::maxAmount)
      .Field("smooth", &SmoothCamera::smooth);
  registry.AddComponent<StabilizeKickback>("StabilizeKickback")
      .Field("returnSpeed", &StabilizeKickback::returnSpeed)
      .Field("myTransform", &StabilizeKickback::myTransform);
  // Each of the five surfaces has one field and three routines, one per gait, so a further surface
  // needs four entries here to be reachable by name.
  registry.AddComponent<FootSteps>("FootSteps")
      .Field("concrete", &FootSteps::concrete)
      .Field("grass", &FootSteps::grass)
      .Field("wood", &FootSteps::wood)
      .Field("dirt", &FootSteps::dirt)
      .Field("metal", &FootSteps::metal)
      .Field("audioStepLengthCrouch", &FootSteps::audioStepLengthCrouch)
      .Field("audioStepLengthWalk", &FootSteps::audioStepLengthWalk)
      .Field("audioStepLengthRun", &FootSteps::audioStepLengthRun)
      .Field("minWalkSpeed", &FootSteps::minWalkSpeed)
      .Field("maxWalkSpeed", &FootSteps::maxWalkSpeed)
      .Field("audioVolumeCrouch", &FootSteps::audioVolumeCrouch)
      .Field("audioVolumeWalk", &FootSteps::audioVolumeWalk)
      .Field("audioVolumeRun", &FootSteps::audioVolumeRun)
      .Field("soundsGO", &FootSteps::soundsGO)
      .Field("cc", &FootSteps::cc)
      .Field("fpscontroller", &FootSteps::fpscontroller)
      .RoutineMethod("CrouchOnConcrete", &FootSteps::CrouchOnConcrete)
      .RoutineMethod("WalkOnConcrete", &FootSteps::WalkOnConcrete)
      .RoutineMethod("RunOnConcrete", &FootSteps::RunOnConcrete)
      .RoutineMethod("CrouchOnGrass", &FootSteps::CrouchOnGrass)
      .RoutineMethod("WalkOnGrass", &FootSteps::WalkOnGrass)
      .RoutineMethod("RunOnGrass", &FootSteps::RunOnGrass)
      .RoutineMethod("CrouchOnWood", &FootSteps::CrouchOnWood)
      .RoutineMethod("WalkOnWood", &FootSteps::WalkOnWood)
      .RoutineMethod("RunOnWood", &FootSteps::RunOnWood)
      .RoutineMethod("CrouchOnDirt", &FootSteps::CrouchOnDirt)
      .RoutineMethod("WalkOnDirt", &FootSteps::WalkOnDirt)
      .RoutineMethod("RunOnDirt", &FootSteps::RunOnDirt)
      .RoutineMethod("CrouchOnMetal", &FootSteps::CrouchOnMetal)
      .RoutineMethod("WalkOnMetal", &FootSteps::WalkOnMetal)
      .RoutineMethod("RunOnMetal", &FootSteps::RunOnMetal);
  registry.AddEnum<MoveState>(
      {{"Idle", MoveState::Idle}, {"Walk", MoveState::Walk}, {"Crouch", MoveState::Crouch}});
  // A record holds a MoveState, and PlayerFootSteeps holds a list of records, so these
  // registrations go from the inner type to the outer one.
  registry.AddStruct<IntervalData>("IntervalData")
      .Field("name", &IntervalData::name)
      .Field("state", &IntervalData::state)
      .Field("stepInterval", &IntervalData::stepInterval)
      .Field("stepSpeed", &IntervalData::stepSpeed);
  // Awake looks up the controller and the sync, so they are not listed. GetInterval takes the
  // first record with a matching state, so a second one for the same posture has no effect.
  registry.AddComponent<PlayerFootSteeps>("PlayerFootSteeps")
      .Field("audioSource", &PlayerFootSteeps::audioSource)
      .Field("stepClips", &PlayerFootSteeps::stepClips)
      .Field("intervalData", &PlayerFootSteeps::intervalData);
}

}  // namespace hf
