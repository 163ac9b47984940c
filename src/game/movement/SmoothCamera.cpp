#include "game/movement/SmoothCamera.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"

namespace hf {

namespace math = engine::math;

void SmoothCamera::Awake() {
  def = transform().localPosition();
}

void SmoothCamera::Update() {
  engine::Input& input = app().input();
  engine::Vector2 u = 2.0f * engine::Vector2(input.GetAxis("Touch X"), -input.GetAxis("Touch Y"));
  // A non-finite input would clamp to nothing sensible; it leaves the offset as it is.
  if (std::isfinite(u.x)) factor.x = math::Clamp(-u.x * amount, -maxAmount, maxAmount);
  if (std::isfinite(u.y)) factor.y = math::Clamp(u.y * amount, -maxAmount, maxAmount);
  factor.z = 0;
  float t = app().clock().deltaTime() * smooth;
  transform().SetLocalPosition(math::Lerp(transform().localPosition(), def + factor, t));
}

}  // namespace hf
