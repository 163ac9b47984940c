#include "game/movement/MouseLookCustom.h"

#include "engine/core/Transform.h"

namespace hf {

void MouseLookCustom::Awake() {
  characterTransform = &transform();
  m_CharacterTargetRot = characterTransform->localRotation();
  if (cameraTransform) m_CameraTargetRot = cameraTransform->localRotation();
}

void MouseLookCustom::ResetRotation() {
  if (characterTransform) m_CharacterTargetRot = characterTransform->localRotation();
  m_CameraTargetRot = engine::IdentityRotation();
  if (cameraTransform) cameraTransform->SetLocalRotation(engine::IdentityRotation());
}

}  // namespace hf
