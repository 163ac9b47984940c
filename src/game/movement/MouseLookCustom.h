// The local player's look from the touch pad: the body turns about y, the camera about
// its own x axis, both scaled by the sensitivity setting and applied at once, without
// smoothing. The pitch can be limited (straight up and down by default); the heading never is.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"

namespace hf {

class MouseLookCustom : public engine::Component {
 public:
  engine::TransformRef cameraTransform;
  engine::Transform* characterTransform = nullptr;
  bool clampPitch = true;
  float minPitchAngle = -90;
  float maxPitchAngle = 90;
  engine::Quaternion m_CharacterTargetRot = engine::IdentityRotation();
  engine::Quaternion m_CameraTargetRot = engine::IdentityRotation();

  void Awake() override;
  void Update() override { LookRotation(); }
  // Level view, keeping the heading.
  void ResetRotation();
  // One frame of look input.
  void LookRotation();
  // `q` with its rotation about x limited to [minPitchAngle, maxPitchAngle].
  engine::Quaternion ClampRotationAroundXAxis(engine::Quaternion q) const;
};

}  // namespace hf
