// Shakes the object it sits on (part of the first-person camera) for a while, on
// shots: random offsets and turns that fade out over the last quarter of the shake and
// end exactly at the rest pose. A new shake cancels a running one where it stands.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Types.h"
#include "engine/routines/Routine.h"

namespace hf {

class CameraShaker : public engine::Component {
 public:
  engine::Vector3 OrigiPosition{0.0f};
  engine::Quaternion DefaultCamRot = engine::IdentityRotation();

  void Awake() override;
  void Shake(float duration, float intense, bool aim);

 private:
  engine::Routine CamShake(float duration, float intense, bool aim);
};

}  // namespace hf
