// The local player's look: the body turns about y, the camera about x. So far it keeps
// its target rotations and can be reset to a level view; the per-frame look from the
// touch pad joins it with the rest of the camera code.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"

namespace hf {

class MouseLookCustom : public engine::Component {
 public:
  engine::TransformRef cameraTransform;
  engine::Transform* characterTransform = nullptr;
  engine::Quaternion m_CharacterTargetRot = engine::IdentityRotation();
  engine::Quaternion m_CameraTargetRot = engine::IdentityRotation();

  void Awake() override;
  // Level view, keeping the heading.
  void ResetRotation();
};

}  // namespace hf
