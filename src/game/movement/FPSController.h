// The local player's movement controller: walking, crouching, jumping, sliding on steep
// ground, moving platforms, the three postures with their collider and camera heights,
// gravity and the airborne bookkeeping that detects a landing. Runs on the owner's
// client only; other clients' copies use it through SyncNetworkPlayerCollider and its
// public fields.
#pragma once

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"
#include "physics/RaycastHit.h"

namespace hf::engine {
class AudioClip;
class Template;
class AudioSource;
class GameObject;
}  // namespace hf::engine
namespace hf::physics {
class BoxCollider;
class CharacterController;
}  // namespace hf::physics

namespace hf {

class PlayerHealth;
class PlayerSync;
class UseLadder;

class FPSController : public engine::Component {
 public:
  float speedModifyFactor = 1;  // the held weapon's speed factor
  engine::Ref<UseLadder> useladder;
  engine::Vector3 moveDirection{0.0f};  // current velocity in world space
  bool onLadder = false;
  int state = 0;  // posture: 0 standing, 1 crouching, 2 prone (swimming)

  // Template settings.
  int proneSpeed = 1;
  int crouchSpeed = 4;
  int walkSpeed = 6;
  float jumpSpeed = 8;
  float baseGravity = 24;
  float normalFDTreshold = 8;
  float proneFDTreshold = 4;
  float fallDamageMultiplier = 5;
  float slideSpeed = 8;
  float antiBumpFactor = 0.75f;
  float antiBunnyHopFactor = 1;
  bool airControl = false;
  int airSpeed = 6;
  float slideLimit = 45;

  float rayDistance = 0;  // computed at start
  engine::TransformRef cameraGO;
  engine::AudioClip* bodyHitSound = nullptr;
  engine::TransformRef fallEffect;
  bool underWater = false;
  bool swimming = false;
  engine::Ref<engine::AudioSource> aSource;
  engine::Ref<engine::AudioSource> waterSource;
  engine::AudioClip* enterPool = nullptr;
  engine::AudioClip* enterPoolSplash = nullptr;
  engine::AudioClip* inhale = nullptr;
  const engine::Template* waterSplash = nullptr;  // spawned where the player enters water

  bool grounded = false;
  engine::Transform* myTransform = nullptr;
  float speed = 0;
  std::optional<physics::RaycastHit> hit;  // the last ground ray hit
  float fallDistance = 0;
  bool falling = false;
  int jumpTimer = 0;
  float normalHeight = 0.7f;
  float crouchHeight = 0.1f;
  float proneHeight = -0.4f;
  float gravity = 24;
  float swimAccel = 0;
  float underWaterTimer = 0;
  float waterLevel = 0;
  float underwaterLevel = 0;
  engine::Vector3 currentPosition{0.0f};
  engine::Vector3 lastPosition{0.0f};
  float highestPoint = 0;
  float crouchProneSpeed = 3;
  float distanceToObstacle = 0;
  bool sliding = false;
  engine::Ref<physics::CharacterController> controller;
  engine::Ref<PlayerSync> playerSync;
  engine::Ref<PlayerHealth> playerHealth;
  engine::Ref<physics::BoxCollider> boxCollider;
  float fallSlowDown = 1;  // temporary speed factor, recovering towards 1
  engine::TransformRef cur_platform;

  bool IsMoving() const { return moveDirection.x != 0 || moveDirection.z != 0; }
  bool IsCrouching() const { return state == 1; }
  bool IsGrounded() const { return grounded; }

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // The headroom above the capsule's bottom, into distanceToObstacle (3 when open).
  void CheckDistance();
  // Rides a ground hit tagged "Platform"; any other ground lets go of the platform.
  void PlatformTest(const physics::RaycastHit& groundHit);
  // Another player's copy: its hit box follows that player's crouch flag.
  void SyncNetworkPlayerCollider(bool crouch);
  // The capsule of a posture (and a copy's hit box): its height, and its centre's height
  // about the player's origin.
  struct Capsule {
    float height;
    float centerY;
  };
  static constexpr Capsule kStanding{2.0f, 0.0f}, kCrouching{1.3f, -0.3f}, kProne{0.6f, -0.7f};
  void SlowDown(float value) { fallSlowDown = value; }

  void ApplyFallingDamage(float fallDistance);
  // Tilts fallEffect by the Euler angles `d` over `ta` seconds (and leaves it there).
  void FallCamera(engine::Vector3 d, float ta);
  // The player is in water whose surface lies at height `s` (called by the water volume).
  void PlayerInWater(float s);
  // Latching to a ladder stops the controller's own movement.
  void OnLadder();
  // Leaving a ladder: a forward push carries the player over its top.
  void OffLadder();

 private:
  engine::Routine FallCameraRoutine(engine::Vector3 d, float ta);
  void GroundBranch(float h, float v, float m);
  void SwimMove(float h, float v);
  void ApplyPosture();
  engine::AudioSource* OwnAudio() const;
};

}  // namespace hf
