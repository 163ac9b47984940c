/*
 * Streams the owner's movement flags, camera rotation and joystick, and poses the other clients'
 * copies from them. On the owner, Update samples the joystick and the serialize call writes it
 * with the rest. On a copy, the serialize call checks and stores a whole stream, Update eases the
 * joystick and sets the animator, and LateUpdate turns camera, body and spine. `animatorMove`
 * serves both sides: the owner's own sample, or the last value a copy received. Death and respawn
 * reach a copy through the event hub, and death stops the turning.
 */
#include "game/netsync/PlayerSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/quaternion.hpp>

#include "engine/animation/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/math/MathUtil.h"
#include "game/hud/StatsBar.h"
#include "game/movement/FPSController.h"
#include "game/movement/JoystickInput.h"
#include "game/netsync/PlayerAnimationSync.h"
#include "game/netsync/PlayerStreamShape.h"
#include "game/netsync/StreamFaults.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerSkin.h"

namespace hf {
namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

constexpr int kWalkHash = engine::Animator::StringToHash("Walk");
constexpr int kCrouchHash = engine::Animator::StringToHash("Crouch");
constexpr int kJumpHash = engine::Animator::StringToHash("Jump");
constexpr int kDeathHash = engine::Animator::StringToHash("Death");
constexpr int kHitHash = engine::Animator::StringToHash("Hit");

constexpr float kCameraTurnRate = 9;
constexpr float kBodyTurnRate = 8;

float Clamp01(float t) {
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// A streamed rotation is used when it is a rotation: finite and of about unit length
// (rounding on the way keeps it close to one; zero or a huge one is not a rotation).
bool UsableRotation(const Quaternion& q) {
  if (!engine::math::IsFinite(q)) return false;
  // `n` is the squared length, so the limits allow lengths of about 0.89 to 1.12.
  float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  return n > 0.8f && n < 1.25f;
}

// The owner's joystick never leaves [-1, 1]; a little more is allowed for rounding.
bool UsableStick(const Vector2& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= 1.01f &&
         std::fabs(v.y) <= 1.01f;
}

}  // namespace

// A player without a network view counts as a copy, not as the owner.
bool PlayerSync::IsMine() const {
  return view_ && view_->IsMine();
}

void PlayerSync::Awake() {
  view_ = GetComponent<net::NetworkView>();
  // The player's stream leaves out what every copy rebuilds from the body and the camera.
  if (view_) view_->SetStreamShape(std::make_shared<PlayerStreamShape>(*view_));
  playerManager_ = GetComponent<PlayerManager>();
  if (PlayerManager* m = playerManager_.Get()) {
    fpsController_ = m->fpsController;
    playerEvents_ = m->playerEvents;
    animator_ = m->animator;
    if (m->playerCamera) camera_ = &m->playerCamera->transform();
  }
  // Fills in what the manager left empty. The camera has no such fallback; without one the body's
  // rotation is streamed in its place.
  if (!fpsController_) fpsController_ = GetComponent<FPSController>();
  if (!playerEvents_) playerEvents_ = GetComponent<PlayerEvents>();
}

void PlayerSync::Start() {
  // The body animator may come with the skin set-up after creation.
  if (!animator_) animator_ = GetComponent<engine::Animator>();
  if (IsMine() || subscribed_) return;
  if (engine::Animator* a = animator_.Get()) a->SetEnabled(true);
  if (PlayerEvents* events = playerEvents_.Get()) {
    // The handlers hold a Ref and test it on each call instead of capturing `this`, so an event
    // raised after this component is gone does nothing.
    engine::Ref<PlayerSync> self(this);
    events->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerSync* s = self.Get()) s->OnPlayerRespawn(type, std::move(skin));
    };
    events->OnPlayerDeath += [self](std::string from) {
      if (PlayerSync* s = self.Get()) s->OnPlayerDeath(std::move(from));
    };
    subscribed_ = true;
  }
}

void PlayerSync::Update() {
  if (IsMine()) {
    UpdateMoveAnimatorValue();
  } else {
    UpdateAnimator(app().clock().deltaTime());
  }
}

void PlayerSync::LateUpdate() {
  if (!IsMine()) UpdataPlayerRotation(app().clock().deltaTime());
}

void PlayerSync::UpdateMoveAnimatorValue() {
  const engine::Input& input = app().input();
  animatorMove = Vector2(ReadJoystick(input, "Joystick HorizontalRaw"),
                         ReadJoystick(input, "Joystick VerticalRaw"));
}

// Eases the joystick towards the last received value, so that the steps between streams do not
// reach the animator as jumps; the flags are passed on as they came.
void PlayerSync::UpdateAnimator(float dt) {
  animatorMoveNetwork =
      engine::math::Lerp(animatorMoveNetwork, animatorMove, Clamp01(dt * lerpAnimatorTime));
  engine::Animator* a = animator_.Get();
  if (!a || !a->controller()) return;
  a->SetBool(kWalkHash, walkNetwork);
  a->SetBool(kCrouchHash, crouchNetwork);
  a->SetBool(kJumpHash, jumpNetwork);
  a->SetFloat("Horizontal", animatorMoveNetwork.x);
  a->SetFloat("Vertical", animatorMoveNetwork.y);
}

Quaternion PlayerSync::XLookRotation(const Vector3& right, const Vector3& up) {
  return engine::math::LookRotation(right, up);
}

namespace {

engine::Quaternion ParentRotation(const engine::Transform& t) {
  return t.parent() ? t.parent()->rotation() : engine::IdentityRotation();
}

// For floats and the vector and rotation types, which are floats without padding.
template <class T>
bool SameBits(const T& a, const T& b) {
  static_assert(sizeof(T) % sizeof(float) == 0);
  // Comparing bits treats a NaN as equal to itself and 0 as different from -0; the latter costs at
  // most an extra pass.
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

bool PlayerSync::LookInputs::Same(const LookInputs& o) const {
  return SameBits(dt, o.dt) && SameBits(network, o.network) &&
         SameBits(correctedBone, o.correctedBone) && camera == o.camera && spine == o.spine &&
         look == o.look && SameBits(cameraParent, o.cameraParent) &&
         SameBits(cameraLocal, o.cameraLocal) && SameBits(bodyParent, o.bodyParent) &&
         SameBits(bodyLocal, o.bodyLocal) && SameBits(spineParent, o.spineParent) &&
         SameBits(spineLocal, o.spineLocal) && SameBits(spinePosition, o.spinePosition) &&
         SameBits(lookPosition, o.lookPosition);
}

// The caller must have checked the camera, spine and look point, and that a look has arrived; all
// of them are dereferenced here.
PlayerSync::LookInputs PlayerSync::ReadLookInputs(float dt, engine::Transform* spine,
                                                  engine::Transform* look) const {
  LookInputs in;
  in.dt = dt;
  in.network = *cameraRotationNetwork;
  in.correctedBone = correctedBoneRotation;
  in.camera = camera_;
  in.spine = spine;
  in.look = look;
  in.cameraParent = ParentRotation(*camera_);
  in.cameraLocal = camera_->localRotation();
  in.bodyParent = ParentRotation(transform());
  in.bodyLocal = transform().localRotation();
  in.spineParent = ParentRotation(*spine);
  in.spineLocal = spine->localRotation();
  in.spinePosition = spine->position();
  in.lookPosition = look->position();
  return in;
}

void PlayerSync::UpdataPlayerRotation(float dt) {
  // Until the first stream arrives there is no look to follow: the copy keeps the pose
  // it was created with.
  if (death || !cameraRotationNetwork) return;
  // A settled copy (most of them, most of the time) skips the whole pass. Every placement
  // the pass reads follows from the rotations and positions compared here, and the
  // writes of a pass that changed nothing leave them as they were.
  std::optional<LookInputs> before;
  // Without a camera, spine or look point `before` stays empty, so the pass is neither skipped nor
  // recorded as settled.
  if (engine::Transform* spine = spineBone.Get(), *look = lookPoint.Get();
      camera_ && spine && look) {
    before = ReadLookInputs(dt, spine, look);
    if (settledLook_ && settledLook_->Same(*before)) return;
  }
  settledLook_.reset();
  ApplyLook(dt);
  // The pass has settled when the three rotations it writes came out bit for bit as they went in,
  // since the same inputs would give the same result next frame. A new camera rotation fails the
  // comparison and runs it again.
  if (before && SameBits(camera_->localRotation(), before->cameraLocal) &&
      SameBits(transform().localRotation(), before->bodyLocal) &&
      SameBits(before->spine->localRotation(), before->spineLocal)) {
    settledLook_ = before;
  }
}

// Order matters: the camera turns before the look point is read, and the spine is set last,
// because its target is a world rotation that a later turn of a parent would carry away.
void PlayerSync::ApplyLook(float dt) {
  if (camera_) {
    camera_->SetRotation(engine::math::Slerp(camera_->rotation(), *cameraRotationNetwork,
                                             Clamp01(dt * kCameraTurnRate)));
  }
  engine::Transform* spine = spineBone.Get();
  engine::Transform* look = lookPoint.Get();
  if (!spine || !look) return;
  Vector3 right = look->position() - spine->position();
  // A look point on the spine itself gives no direction; keep the last pose.
  if (!(right.x * right.x + right.y * right.y + right.z * right.z > 1e-8f)) return;
  Quaternion target =
      XLookRotation(right, engine::vec3::Up) * engine::math::Euler(correctedBoneRotation);
  // Only the heading is taken, so the body stays upright however steeply the look points up or
  // down.
  float yaw = engine::math::EulerAngles(engine::math::LookRotation(right)).y;
  transform().SetRotation(engine::math::Slerp(
      transform().rotation(), engine::math::Euler(0, yaw, 0), Clamp01(dt * kBodyTurnRate)));
  spine->SetRotation(target);
}

// The read order must match the write order, and PlayerStreamShape counts on the camera rotation
// being the fifth value.
void PlayerSync::OnSerializeNetworkView(net::SerializeStream& stream,
                                        const net::MessageInfo& info) {
  if (stream.IsWriting()) {
    FPSController* fps = fpsController_.Get();
    stream.SendNext(fps && fps->IsMoving());
    stream.SendNext(localJump);
    stream.SendNext(fps && fps->IsGrounded());
    stream.SendNext(fps && fps->IsCrouching());
    stream.SendNext(camera_ ? camera_->rotation() : transform().rotation());
    stream.SendNext(animatorMove);
    // Cleared after one write, so a jump goes out once; two jumps between writes travel as one.
    localJump = false;
    return;
  }
  // All six are read before any is used, so a bad stream leaves the copy as it was.
  bool walk = false, jump = false, grounded = false, crouch = false;
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vector2 move{0.0f};
  bool ok = stream.Receive(walk);
  // Receive stands before `ok` so that it runs even after an earlier failure.
  ok = stream.Receive(jump) && ok;
  ok = stream.Receive(grounded) && ok;
  ok = stream.Receive(crouch) && ok;
  ok = stream.Receive(rotation) && ok;
  ok = stream.Receive(move) && ok;
  if (!ok) {
    StreamFaults::Report(app(), info.senderActor, "player stream malformed",
                         "expected four flags, a rotation and a 2-vector");
    return;
  }
  if (!UsableRotation(rotation) || !UsableStick(move)) {
    StreamFaults::Report(app(), info.senderActor, "player stream out of range",
                         "a camera rotation or joystick vector that cannot be");
    return;
  }
  walkNetwork = walk;
  jumpNetwork = jump;
  groundedNetwork = grounded;
  // The first accepted stream fills this optional, which lets the look pass start.
  cameraRotationNetwork = glm::normalize(rotation);
  animatorMove = move;
  if (crouch != crouchNetwork) {
    crouchNetwork = crouch;
    if (FPSController* fps = fpsController_.Get()) fps->SyncNetworkPlayerCollider(crouch);
    if (auto* skin = GetComponent<PlayerSkin>()) skin->SyncPosture(crouch);
    if (PlayerManager* m = playerManager_.Get(); m && m->statsBar) m->statsBar->SetState(crouch);
    Report();
  }
}

void PlayerSync::SyncJump() {
  localJump = true;
  if (auto* light = GetComponent<PlayerAnimationSync>()) light->LocalJump();
}

void PlayerSync::SyncHit() {
  if (engine::Animator* a = animator_.Get(); a && a->controller()) a->SetTrigger(kHitHash);
}

// The flag is set even without an animator, as it is what halts the look pass.
void PlayerSync::OnPlayerDeath(std::string) {
  if (engine::Animator* a = animator_.Get(); a && a->controller()) a->SetBool(kDeathHash, true);
  death = true;
  Report();
}

// The look pass resumes towards the last received camera rotation, without waiting for a new
// stream.
void PlayerSync::OnPlayerRespawn(PlayerType, std::string) {
  if (engine::Animator* a = animator_.Get(); a && a->controller()) a->SetBool(kDeathHash, false);
  death = false;
  Report();
}

// Sends the whole state rather than the change; called after a posture change, a death and a
// respawn.
void PlayerSync::Report() {
  OnRemoteBodyReport->Invoke(RemoteBodyReport{gameObject().name(), crouchNetwork, death});
}

}  // namespace hf
