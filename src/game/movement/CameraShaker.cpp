/*
 * Moves and turns the local transform towards a new random target each frame until the time is up,
 * then restores the pose that Awake recorded.
 */
#include "game/movement/CameraShaker.h"

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"

namespace hf {

namespace math = engine::math;

void CameraShaker::Awake() {
  DefaultCamRot = transform().localRotation();
  OrigiPosition = transform().localPosition();
}

void CameraShaker::Shake(float duration, float intense, bool aim) {
  // Without this, two routines would write the same transform, and the first to end would snap it
  // to rest under the other.
  StopAllCoroutines();
  StartCoroutine(CamShake(duration, intense, aim));
}

engine::Routine CameraShaker::CamShake(float duration, float intense, bool aim) {
  float elapsed = 0;
  // Aiming down the sights shakes less, and turns less for the same offset.
  const float p = aim ? 1.0f : 3.0f;
  const float q = aim ? 25.0f : 40.0f;
  const float roll = math::EulerAngles(DefaultCamRot).z;
  engine::App& a = app();
  while (elapsed < duration) {
    float dt = a.clock().deltaTime();
    elapsed += dt;
    // At duration 0.4 and elapsed 0.35 this is 3.5 - 3 = 0.5, so the shake has half its strength;
    // up to elapsed 0.3 it is 0.
    float fade = math::Clamp01(elapsed / duration * 4 - 3);
    float k = (1 - fade) * intense;
    float x = (2 * a.random().value() - 1) * k;
    float y = (2 * a.random().value() - 1) * k;
    engine::Transform& t = transform();
    t.SetLocalPosition(
        math::Lerp(t.localPosition(), engine::Vector3(x * p, y * p, OrigiPosition.z), dt * 17));
    t.SetLocalRotation(math::Slerp(t.localRotation(), math::Euler(x * q, y * q, roll), dt * 12));
    co_await engine::NextFrame();
  }
  transform().SetLocalPosition(OrigiPosition);
  transform().SetLocalRotation(DefaultCamRot);
}

}  // namespace hf
