// Streams the owner's movement flags, camera rotation and joystick vector to the other
// clients, and replays them on the copies there: the copy's camera and body turn
// towards the streamed rotation, the spine bone aims at the look point, the body
// animator gets walk, crouch, jump, death and hit, and the hit box follows the crouch.
// The player's position is not streamed here: the transform synchroniser does that.
#pragma once

#include <optional>
#include <string>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"
#include "game/core/PlayerType.h"
#include "game/player/GameEvent.h"
#include "net/view/NetworkView.h"

namespace hf::engine {
class Animator;
}

namespace hf {

class FPSController;
class PlayerEvents;
class PlayerManager;

// A copy's body as the stream and the player's events left it (for the event log).
struct RemoteBodyReport {
  std::string player;  // the owner's nickname
  bool crouch = false;
  bool dead = false;
};

class PlayerSync : public engine::Component, public net::StreamObserver {
 public:
  // Values of one stream write: four flags, the camera rotation, the joystick vector.
  static constexpr std::size_t kStreamValues = 6;
  // Raised on this App when another player's copy changes crouch or dies or respawns.
  static inline engine::AppStatic<GameEvent<RemoteBodyReport>> OnRemoteBodyReport;

  // The owner's flags as last received: moving, on the ground, crouching (the crouch
  // flag is also the one last applied to the hit box and the name bar).
  bool walkNetwork = false;
  bool groundedNetwork = false;
  bool crouchNetwork = false;

  // Template settings.
  engine::TransformRef lookPoint;               // turns with the camera; the spine aims at it
  engine::Vector3 correctedBoneRotation{0.0f};  // Euler degrees, applied after aiming
  float lerpAnimatorTime = 9;                   // rate of the joystick smoothing

  engine::TransformRef spineBone;             // handed on by the skin
  engine::Vector2 animatorMove{0.0f};         // owner: this frame's; others: last streamed
  engine::Vector2 animatorMoveNetwork{0.0f};  // others: smoothed, fed to the animator
  std::optional<engine::Quaternion> cameraRotationNetwork;  // none before the first read
  bool jumpNetwork = false;
  bool localJump = false;
  bool death = false;  // others: dead, the look update rests until the respawn

  // The movement controller's jump: the next write carries it, exactly once. A
  // PlayerAnimationSync on the same player is told too (its LocalJump).
  void SyncJump();
  // The shooter's client hit this copy: the body plays its hit reaction.
  void SyncHit();
  void SetSpineBone(engine::Transform* bone) { spineBone = bone; }

  void OnPlayerRespawn(PlayerType playerType, std::string skin);
  void OnPlayerDeath(std::string fromPlayerId);

  void OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo& info) override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // The per-frame steps, public so tools and tests can run one alone.
  void UpdateMoveAnimatorValue();
  void UpdateAnimator(float dt);
  void UpdataPlayerRotation(float dt);
  // The rotation whose forward axis is `right` and whose up is as close to `up` as it can be.
  static engine::Quaternion XLookRotation(const engine::Vector3& right, const engine::Vector3& up);

  bool IsMine() const;
  // The camera whose world rotation the stream carries (null before creation).
  const engine::Transform* streamedCamera() const { return camera_; }

 private:
  void Report();

  // What the look update reads and the local rotations it writes. When a pass wrote
  // nothing new (the copy has settled on its streamed look) and the next pass finds all
  // of it as it was, that pass would compute the same values and write nothing either.
  struct LookInputs {
    float dt = 0;
    engine::Quaternion network{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Vector3 correctedBone{0.0f};
    const engine::Transform* camera = nullptr;
    const engine::Transform* spine = nullptr;
    const engine::Transform* look = nullptr;
    engine::Quaternion cameraParent{1.0f, 0.0f, 0.0f, 0.0f}, cameraLocal{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Quaternion bodyParent{1.0f, 0.0f, 0.0f, 0.0f}, bodyLocal{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Quaternion spineParent{1.0f, 0.0f, 0.0f, 0.0f}, spineLocal{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Vector3 spinePosition{0.0f}, lookPosition{0.0f};
    // Bit for bit: 0 and -0 compare equal but can turn a look the other way round.
    bool Same(const LookInputs& o) const;
  };
  // One pass of the look update: camera, body yaw and spine towards the streamed look.
  void ApplyLook(float dt);
  LookInputs ReadLookInputs(float dt, engine::Transform* spine, engine::Transform* look) const;

  engine::Transform* camera_ = nullptr;
  engine::Ref<PlayerManager> playerManager_;
  engine::Ref<FPSController> fpsController_;
  engine::Ref<engine::Animator> animator_;
  engine::Ref<PlayerEvents> playerEvents_;
  net::NetworkView* view_ = nullptr;
  bool subscribed_ = false;
  // The inputs of the last look update that wrote nothing new; unset otherwise.
  std::optional<LookInputs> settledLook_;
};

}  // namespace hf
