#include "game/movement/MouseLookCustom.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/settings/GlobalSettings.h"

namespace hf {

namespace math = engine::math;

namespace {
constexpr float kMaxTurnPerFrame = 3600;  // degrees
}  // namespace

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

void MouseLookCustom::LookRotation() {
  float k = GlobalSettings::GetSensetivity(app());
  float yaw = app().input().GetAxis("Touch X") * k;
  float pitch = app().input().GetAxis("Touch Y") * k;
  // A broken input device (not a number, or more than ten turns in one frame, which no
  // drag makes) must not spin the view into a state it cannot leave: it moves nothing.
  if (!(std::fabs(yaw) <= kMaxTurnPerFrame)) yaw = 0;
  if (!(std::fabs(pitch) <= kMaxTurnPerFrame)) pitch = 0;

  m_CharacterTargetRot = m_CharacterTargetRot * math::Euler(0, yaw, 0);
  m_CameraTargetRot = m_CameraTargetRot * math::Euler(-pitch, 0, 0);
  if (clampPitch) m_CameraTargetRot = ClampRotationAroundXAxis(m_CameraTargetRot);

  if (cameraTransform) cameraTransform->SetLocalRotation(m_CameraTargetRot);
  if (characterTransform) characterTransform->SetLocalRotation(m_CharacterTargetRot);
}

engine::Quaternion MouseLookCustom::ClampRotationAroundXAxis(engine::Quaternion q) const {
  // Exactly half a turn about x has w = 0; the nearest representable w keeps y and z
  // finite and still reads as half a turn, which the clamp then limits.
  if (std::fabs(q.w) < 1e-6f) q.w = std::copysign(1e-6f, q.w);
  q.x /= q.w;
  q.y /= q.w;
  q.z /= q.w;
  q.w = 1;
  float angleX = 2 * math::kRad2Deg * std::atan(q.x);
  angleX = math::Clamp(angleX, minPitchAngle, maxPitchAngle);
  q.x = std::tan(0.5f * math::kDeg2Rad * angleX);
  // Held normalised, so that the products of later frames keep unit length.
  return glm::normalize(q);
}

}  // namespace hf
