/*
 * Turns joystick and button input into one velocity, moveDirection, and moves the character
 * controller by it once a frame. Update picks a branch by situation (ladder, water or air,
 * ground), then settles the posture, applies gravity and moves; the collision flags of that move
 * decide the next frame's branch. LateUpdate follows with the position bookkeeping and the
 * buoyancy, and is where swimming ends. Falls are measured through falling, highestPoint and
 * currentPosition, which the air branch records and the ground branch uses up on landing. The
 * water and the ladder step in from outside through PlayerInWater, OnLadder and OffLadder.
 */
#include "game/movement/FPSController.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/Clock.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/movement/JoystickInput.h"
#include "game/movement/UseLadder.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/Physics.h"

namespace hf {

namespace math = engine::math;
using engine::Vector3;

namespace {

// Compared with how far a swept sphere travels, so the capsule's radius comes on top: with a
// radius of 0.4, a ceiling 2.0 above the capsule's bottom gives 1.6, which is not enough to stand.
constexpr float kStandHeadroom = 1.6f;   // free height a crouched player needs to stand
constexpr float kCrouchHeadroom = 1.0f;  // free height a prone player needs to crouch
// Must stay above both headroom limits, because a sweep that hits nothing reports this value and
// has to allow standing up.
constexpr float kNoObstacle = 3.0f;
constexpr float kHeadroomProbe = 10.0f;
constexpr float kSplashLifetime = 2.0f;

}  // namespace

// References that are already set win, then those of the PlayerManager, then components on this
// object. playerSync has no such last step and may stay null, which the jump code checks for.
void FPSController::Awake() {
  if (PlayerManager* root = GetComponent<PlayerManager>()) {
    if (!playerSync) playerSync = root->playerSync;
    if (!playerHealth) playerHealth = root->playerHealth;
    if (!controller) controller = root->characterController;
    if (!boxCollider) boxCollider = root->boxCollider;
  }
  if (!playerHealth) playerHealth = GetComponent<PlayerHealth>();
  if (!controller) controller = GetComponent<physics::CharacterController>();
  if (!boxCollider) boxCollider = GetComponent<physics::BoxCollider>();
  if (!useladder) useladder = GetComponent<UseLadder>();
}

void FPSController::Start() {
  myTransform = &transform();
  // Measured once with the starting capsule, so crouching later does not shorten the ground ray: a
  // height of 2.0 gives 2.1, the same as without a controller.
  rayDistance = controller ? controller->height() * 0.5f + 1.1f : 2.1f;
}

void FPSController::Update() {
  engine::Input& input = app().input();
  float dt = app().clock().deltaTime();
  if (input.GetKeyDown(engine::KeyCode::X)) fallSlowDown = 0.2f;
  float h = ReadJoystick(input, "Joystick Horizontal");
  float v = ReadJoystick(input, "Joystick Vertical");
  // Each frame closes 3 * dt of the gap to full speed: at 0.02 s a frame, 0.2 becomes 0.248. The
  // slowdown after a landing wears off the same way.
  fallSlowDown = math::Lerp(fallSlowDown, 1.0f, 3.0f * dt);

  // The early return skips gravity and Move, leaving the movement to UseLadder. Keeping
  // highestPoint at the current height makes a later fall count from where the player lets go.
  if (onLadder) {
    if (useladder) useladder->LadderUpdate();
    highestPoint = myTransform->position().y;
    fallDistance = 0;
    grounded = false;
    return;
  }

  float m = fallSlowDown * speedModifyFactor;
  if (swimming) {
    highestPoint = myTransform->position().y;
    grounded = false;
    fallDistance = 0;
    state = 2;
  }
  if (swimming || !grounded) {
    currentPosition = myTransform->position();
    // The peak follows the player while rising and on the first airborne frame, then stays put on
    // the way down, so a fall after a jump counts from the top of the jump.
    if (lastPosition.y < currentPosition.y || !falling) {
      falling = true;
      highestPoint = currentPosition.y;
    }
    if (airControl) {
      float y = moveDirection.y;
      moveDirection = myTransform->TransformDirection(Vector3(
          m * h * static_cast<float>(airSpeed), 0.0f, m * v * static_cast<float>(airSpeed)));
      moveDirection.y = y;
    }
    if (swimming) SwimMove(h, v);
  } else {
    GroundBranch(h, v, m);
  }

  // Going down needs no room, but rising one posture does. In the water, state is forced back to 2
  // at the start of the next Update, so a rise there does not last.
  if (input.GetButtonDown("Sit")) {
    CheckDistance();
    if (state == 0) {
      state = 1;
    } else if (state == 1) {
      if (distanceToObstacle > kStandHeadroom) state = 0;
    } else if (state == 2) {
      if (distanceToObstacle > kCrouchHeadroom) state = 1;
    }
  }
  ApplyPosture();

  // Swimming gets its vertical speed from SwimMove and LateUpdate instead. In the other cases the
  // downward pull also keeps the capsule touching the floor, which is what sets grounded.
  if (!swimming) moveDirection.y -= gravity * dt;
  if (controller && controller->isActiveAndEnabled()) {
    physics::CollisionFlags flags = controller->Move(moveDirection * dt);
    grounded = (flags & physics::kCollidedBelow) != 0;
  }
}

void FPSController::GroundBranch(float h, float v, float m) {
  gravity = baseGravity;
  physics::RaycastHit ground;
  if (physics::Physics::Raycast(myTransform->position(), Vector3(0, -1, 0), ground, rayDistance)) {
    hit = ground;
    PlatformTest(ground);
    sliding = math::Angle(ground.normal, Vector3(0, 1, 0)) > slideLimit;
  } else {
    hit.reset();
  }

  // Runs once per landing, since falling is cleared here. currentPosition is still the last one
  // taken in the air. With the default limit of 8, a drop from 10 to 1 gives 9 and hurts, while
  // one of exactly 8 does not.
  if (falling) {
    fallSlowDown = 0.35f;
    float threshold = state == 2 ? proneFDTreshold : normalFDTreshold;
    falling = false;
    fallDistance = highestPoint - currentPosition.y;
    if (fallDistance > threshold) {
      if (aSource && bodyHitSound) aSource->PlayOneShot(bodyHitSound, 0.5f);
      ApplyFallingDamage(fallDistance);
      FallCamera(Vector3(10.0f, app().random().Range(-1.0f, 1.0f), 0.0f), 0.15f);
    }
  }

  // sliding keeps its old value when the ground ray misses, hence the test of hit as well.
  // Flipping the normal's y and making the result perpendicular to the normal gives the downhill
  // direction: on a 60 degree slope (0.87, 0.5, 0) becomes (0.5, -0.87, 0), times slideSpeed. The
  // return leaves no steering or jumping on such ground.
  if (sliding && hit) {
    Vector3 n = hit->normal;
    moveDirection = Vector3(n.x, -n.y, n.z);
    math::OrthoNormalize(n, moveDirection);
    moveDirection *= slideSpeed;
    return;
  }

  if (state == 2) {
    speed = static_cast<float>(proneSpeed);
  } else if (state == 1) {
    speed = static_cast<float>(crouchSpeed);
  } else if (state == 0) {
    speed = static_cast<float>(walkSpeed);
  }
  // The downward part presses the player onto the ground when walking over bumps and down slopes;
  // at walking speed it is 0.75 * 6 = 4.5. The slowdown factor m scales only the horizontal part.
  moveDirection = myTransform->TransformDirection(Vector3(h * m, -antiBumpFactor, v * m)) * speed;

  // jumpTimer counts ground frames with the button up, so with a factor of 1 holding the button
  // does not repeat the jump. From a lower posture the press only stands the player up, given the
  // room, and a second press is needed to jump.
  if (!app().input().GetButton("Jump")) {
    ++jumpTimer;
  } else if (static_cast<float>(jumpTimer) >= antiBunnyHopFactor) {
    jumpTimer = 0;
    if (state == 0) {
      moveDirection.y = jumpSpeed;
      if (PlayerSync* sync = playerSync.Get()) sync->SyncJump();
    }
    if (state >= 1) {
      CheckDistance();
      if (distanceToObstacle > kStandHeadroom) state = 0;
    }
  }
}

void FPSController::SwimMove(float h, float v) {
  float dt = app().clock().deltaTime();
  // With Run held, swimming goes in strokes: the speed starts at 6, loses 4 per second and is
  // renewed at 1, so about every 1.25 seconds. At the surface an upward look is flattened, which
  // keeps a stroke from lifting the player out.
  if (swimAccel > 0) swimAccel -= 4.0f * dt;
  if (app().input().GetButton("Run")) {
    Vector3 dir = cameraGO ? cameraGO->forward() : myTransform->forward();
    if (myTransform->position().y >= waterLevel && dir.y > 0) dir.y = 0;
    if (swimAccel <= 1) {
      FallCamera(Vector3(7.0f, app().random().Range(-5.0f, 5.0f), 0.0f), 0.15f);
      swimAccel = 6;
    }
    moveDirection = dir * swimAccel;
  } else {
    moveDirection = myTransform->TransformDirection(Vector3(2.0f * h, 0.0f, 2.0f * v)) +
                    Vector3(0.0f, moveDirection.y, 0.0f);
  }
  if (underWater) {
    underWaterTimer += dt;
    // The first jolt comes after 15 seconds under water; going back to 12 repeats it about every 3
    // seconds.
    if (underWaterTimer > 15) {
      FallCamera(
          Vector3(app().random().Range(-2.0f, 5.0f), app().random().Range(-7.0f, 7.0f), 0.0f),
          0.1f);
      underWaterTimer = 12;
    }
  }
}

void FPSController::ApplyPosture() {
  float step = crouchProneSpeed * app().clock().deltaTime();
  engine::Transform* cam = cameraGO.Get();
  auto setCameraY = [cam](float y) {
    Vector3 p = cam->localPosition();
    p.y = y;
    cam->SetLocalPosition(p);
  };
  // The three capsules end at nearly the same depth below the origin (1.0, 0.95 and 1.0), so a
  // change of posture takes height off the top and leaves the feet on the floor.
  auto resize = [this](float height, float centerY) {
    if (!controller) return;
    if (controller->height() != height) controller->SetHeight(height);
    if (controller->center().y != centerY) controller->SetCenter(Vector3(0, centerY, 0));
  };
  switch (state) {
    case 0:
      resize(kStanding.height, kStanding.centerY);
      if (cam) {
        float y = cam->localPosition().y;
        if (y > normalHeight)
          setCameraY(normalHeight);
        else if (y < normalHeight)
          setCameraY(y + step);
      }
      break;
    case 1:
      resize(kCrouching.height, kCrouching.centerY);
      // Crouching is reached from above when standing and from below when prone, so the camera may
      // have to move either way.
      if (cam && cam->localPosition().y != crouchHeight) {
        if (cam->localPosition().y > crouchHeight) setCameraY(cam->localPosition().y - step);
        if (cam->localPosition().y < crouchHeight) setCameraY(cam->localPosition().y + step);
      }
      break;
    case 2:
      resize(kProne.height, kProne.centerY);
      if (cam) {
        float y = cam->localPosition().y;
        if (y < proneHeight)
          setCameraY(proneHeight);
        else if (y > proneHeight)
          setCameraY(y - step);
      }
      break;
    default:
      break;
  }
}

void FPSController::LateUpdate() {
  // Must come after Update, whose rise test compares the new position with this one.
  lastPosition = currentPosition;
  if (!swimming) return;
  float y = myTransform->position().y;
  // Buoyancy for the next frame, used when Run is not held. It fades to zero at underwaterLevel +
  // 0.5, which is waterLevel: with the surface at 10, a player at 9.4 rises at 1.5 and comes to
  // rest at 10.9.
  moveDirection.y = underwaterLevel - y + 0.5f;
  if (y > underwaterLevel) {
    engine::AudioSource* own = OwnAudio();
    if (underWaterTimer > 5 && own) {
      own->clip = inhale;
      own->Play();
    }
    underWaterTimer = 0;
    underWater = false;
    if (aSource) aSource->Stop();
  }
  // Update clears grounded before each swimming move, so it is true here only if this frame's move
  // touched the bottom. Both conditions together mean the player has walked out.
  if (y > waterLevel && grounded) {
    state = 0;
    swimming = false;
  }
}

void FPSController::CheckDistance() {
  distanceToObstacle = kNoObstacle;
  if (!controller) return;
  Vector3 origin = transform().position() + controller->center() -
                   Vector3(0.0f, controller->height() * 0.5f, 0.0f);
  physics::RaycastHit above;
  if (physics::Physics::SphereCast(origin, controller->radius(), transform().up(), above,
                                   kHeadroomProbe)) {
    distanceToObstacle = above.distance;
  }
}

// The ground branch calls this only when its ray hits, so a jump keeps the platform as parent
// until other ground is found. A parent is removed only if it was taken on here.
void FPSController::PlatformTest(const physics::RaycastHit& groundHit) {
  engine::GameObject* object = groundHit.gameObject();
  if (object && object->CompareTag("Platform")) {
    if (transform().parent() != &object->transform()) transform().SetParent(&object->transform());
    cur_platform = &object->transform();
  } else if (cur_platform) {
    transform().SetParent(nullptr);
    cur_platform = nullptr;
  }
}

void FPSController::SyncNetworkPlayerCollider(bool crouch) {
  if (!boxCollider) return;
  Vector3 size = boxCollider->size();
  Vector3 center = boxCollider->center();
  boxCollider->SetSize(Vector3(size.x, crouch ? kCrouching.height : kStanding.height, size.z));
  boxCollider->SetCenter(Vector3(center.x, crouch ? kCrouching.centerY : kStanding.centerY, center.z));
}

void FPSController::ApplyFallingDamage(float distance) {
  // Damage is a whole number: a fall of 9.1 at 5 per unit gives 45.5, cut to 45.
  float damage = std::trunc(fallDamageMultiplier * distance);
  if (playerHealth) {
    playerHealth->TakeDamage(damage, transform().position() - transform().up(), Vector3(0.0f), 0.0f,
                             "ground");
  }
  FallCamera(Vector3(12.0f, app().random().Range(-2.0f, 2.0f), 0.0f), 0.1f);
}

void FPSController::FallCamera(Vector3 d, float ta) {
  // The routine divides by ta, so zero, negative and NaN durations are turned away here.
  if (!fallEffect || !(ta > 0)) return;
  StartCoroutine(FallCameraRoutine(d, ta));
}

engine::Routine FPSController::FallCameraRoutine(Vector3 d, float ta) {
  engine::TransformRef target = fallEffect;
  if (!target) co_return;
  engine::Quaternion s = target->localRotation();
  engine::Quaternion e = s * math::Euler(d);
  float r = 1.0f / ta;
  float t = 0;
  while (true) {
    t += app().clock().deltaTime() * r;
    // The target can be destroyed while the routine waits, so it is tested again before each use.
    if (!target) co_return;
    target->SetLocalRotation(math::Slerp(s, e, t));
    co_await engine::NextFrame();
    if (t >= 1) break;
  }
  co_await engine::NextFrame();
}

void FPSController::PlayerInWater(float s) {
  waterLevel = s + 0.9f;
  underwaterLevel = s + 0.4f;
  // The water calls this every physics step while the body is in it. Only a head under
  // the surface hears the water: a floating player's head is out, and starting the sound
  // there would restart it every step (the frame's end stops it again) and cut the breath
  // taken on coming up. Going under again cuts a breath short.
  if (transform().position().y <= underwaterLevel) {
    engine::AudioSource* own = OwnAudio();
    if (!underWater && own && own->isPlaying()) own->Stop();
    if (aSource && !aSource->isPlaying()) aSource->Play();
    underWater = true;
  }
  // swimming is still false only on the step that enters the water, so the splash plays once per
  // entry; setting it before this test would silence the splash. The lambda dereferences
  // waterSplash, so its callers check that first.
  if (!swimming) {
    Vector3 p = transform().position();
    engine::Quaternion rot = transform().rotation();
    auto splash = [this, &rot](const Vector3& at) {
      // A splash is a one-off effect; it goes once it has played.
      if (engine::GameObject* s = app().Instantiate(*waterSplash, at, rot))
        app().Destroy(s, kSplashLifetime);
    };
    if (grounded) {
      if (waterSplash) splash(p + Vector3(0.0f, -0.5f, 0.0f));
      if (waterSource && enterPool) waterSource->PlayOneShot(enterPool, 1.0f);
    } else {
      if (waterSplash) {
        splash(p + Vector3(0.0f, 0.5f, 0.2f));
        splash(p);
        splash(p + Vector3(0.0f, -0.5f, 0.5f));
      }
      if (waterSource && enterPoolSplash) waterSource->PlayOneShot(enterPoolSplash, 1.0f);
    }
  }
  swimming = true;
}

void FPSController::OnLadder() {
  onLadder = true;
  moveDirection = Vector3(0.0f);
  grounded = false;
}

void FPSController::OffLadder() {
  onLadder = false;
  float v = ReadJoystick(app().input(), "Joystick Vertical");
  // Without air control nothing overwrites this horizontal push in the air, so it lasts until the
  // player lands.
  moveDirection = v > 0 ? math::Normalized(transform().forward()) * 5.0f : Vector3(0.0f);
}

engine::AudioSource* FPSController::OwnAudio() const {
  return GetComponent<engine::AudioSource>();
}

}  // namespace hf
