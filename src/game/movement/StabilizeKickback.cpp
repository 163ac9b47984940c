/*
 * Eases the referenced transform's local rotation towards identity in LateUpdate, by deltaTime *
 * returnSpeed as the blend factor, and does nothing without a transform.
 */
#include "game/movement/StabilizeKickback.h"

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"

namespace hf {

void StabilizeKickback::LateUpdate() {
  engine::Transform* t = myTransform.Get();
  if (!t) return;
  float f = app().clock().deltaTime() * returnSpeed;
  t->SetLocalRotation(engine::math::Slerp(t->localRotation(), engine::IdentityRotation(), f));
}

}  // namespace hf
