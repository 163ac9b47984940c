#include "game/netsync/PlayerStreamShape.h"

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/math/MathUtil.h"
#include "game/netsync/PlayerAnimationSync.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/V_LookSync.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/codec/ValueWire.h"
#include "net/view/NetworkTransformSync.h"

namespace hf {
namespace {

using engine::Quaternion;
using engine::Value;
using engine::Vector3;

// An angle of a relative turn, in tenths of a degree within half a turn either way.
constexpr std::int32_t kMaxTurnSteps = 1800;

std::int32_t TurnSteps(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return static_cast<std::int32_t>(std::lround(a * PlayerStreamShape::kTurnStepsPerDegree));
}

}  // namespace

std::optional<PlayerStreamShape::Layout> PlayerStreamShape::Find() const {
  Layout out;
  std::optional<std::size_t> position, camera;
  const PlayerSync* sync = nullptr;
  const V_LookSync* look = nullptr;
  std::size_t lookAt = 0;
  std::size_t at = 0;
  for (net::StreamObserver* o : view_->observers()) {
    if (auto* t = dynamic_cast<net::NetworkTransformSync*>(o)) {
      if (t->syncPosition) position = at;
      at += (t->syncPosition ? 1 : 0) + (t->syncRotation ? 1 : 0);
    } else if (auto* s = dynamic_cast<PlayerSync*>(o)) {
      sync = s;
      camera = at + 4;
      at += PlayerSync::kStreamValues;
    } else if (auto* l = dynamic_cast<V_LookSync*>(o)) {
      look = l;
      lookAt = at;
      at += V_LookSync::kStreamValues;
    } else if (dynamic_cast<PlayerWeaponManager*>(o)) {
      out.muzzlePosition = at + PlayerWeaponManager::kStreamMuzzlePosition;
      out.muzzleRotation = at + PlayerWeaponManager::kStreamMuzzleRotation;
      at += PlayerWeaponManager::kStreamValues;
    } else if (dynamic_cast<PlayerHealth*>(o)) {
      at += PlayerHealth::kStreamValues;
    } else if (dynamic_cast<PlayerAnimationSync*>(o)) {
      at += PlayerAnimationSync::kStreamValues;
    } else {
      return std::nullopt;
    }
  }
  if (!position || !camera) return std::nullopt;
  // The pitch is the streamed camera's only when the look sync watches that camera.
  if (look && sync && look->camera.Get() && look->camera.Get() == sync->streamedCamera()) {
    out.pitch = lookAt;
  }
  if (!out.pitch && !out.muzzlePosition) return std::nullopt;
  out.values = at;
  out.position = *position;
  out.camera = *camera;
  return out;
}

void PlayerStreamShape::ToWire(engine::ValueArray& values) const {
  const std::optional<Layout> layout = Find();
  if (!layout || values.size() != layout->values) return;
  const Vector3* body = values[layout->position].get<Vector3>();
  const Quaternion* camera = values[layout->camera].get<Quaternion>();
  if (!body || !camera) return;
  engine::ValueArray wire;
  wire.reserve(layout->wireValues());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i == layout->pitch) continue;
    if (i == layout->muzzlePosition) {
      const Vector3* muzzle = values[i].get<Vector3>();
      // On the stream's own grid, so that an offset that rounds the same stays equal and
      // a delta leaves it out.
      const Vector3 offset = muzzle ? *muzzle - *body : Vector3(0.0f);
      wire.emplace_back(glm::round(offset * net::kFixedPointScale) / net::kFixedPointScale);
    } else if (i == layout->muzzleRotation) {
      const Quaternion* muzzle = values[i].get<Quaternion>();
      const Vector3 turn = engine::math::EulerAngles(
          muzzle ? glm::inverse(glm::normalize(*camera)) * glm::normalize(*muzzle)
                 : engine::IdentityRotation());
      for (int k = 0; k < 3; ++k) wire.emplace_back(TurnSteps(turn[k]));
    } else {
      wire.push_back(std::move(values[i]));
    }
  }
  values = std::move(wire);
}

bool PlayerStreamShape::FromWire(engine::ValueArray& values) const {
  const std::optional<Layout> layout = Find();
  if (!layout) return true;
  if (values.size() != layout->wireValues()) return false;
  engine::ValueArray full;
  full.reserve(layout->values);
  std::size_t next = 0;
  Vector3 offset(0.0f), turn(0.0f);
  for (std::size_t i = 0; i < layout->values; ++i) {
    if (i == layout->pitch) {
      full.emplace_back();  // filled in below, from the camera
    } else if (i == layout->muzzlePosition) {
      const Vector3* v = values[next++].get<Vector3>();
      if (!v) return false;
      offset = *v;
      full.emplace_back();
    } else if (i == layout->muzzleRotation) {
      for (int k = 0; k < 3; ++k) {
        const std::int32_t* steps = values[next++].get<std::int32_t>();
        if (!steps || std::abs(*steps) > kMaxTurnSteps) return false;
        turn[k] = static_cast<float>(*steps) / kTurnStepsPerDegree;
      }
      full.emplace_back();
    } else {
      full.push_back(std::move(values[next++]));
    }
  }
  const Vector3* body = full[layout->position].get<Vector3>();
  const Quaternion* camera = full[layout->camera].get<Quaternion>();
  if (!body || !camera) return false;
  const Quaternion facing = glm::normalize(*camera);
  if (layout->pitch) {
    full[*layout->pitch] = Value(V_LookSync::EncodePitch(engine::math::EulerAngles(facing).x));
  }
  if (layout->muzzlePosition) full[*layout->muzzlePosition] = Value(*body + offset);
  if (layout->muzzleRotation) {
    full[*layout->muzzleRotation] = Value(glm::normalize(facing * engine::math::Euler(turn)));
  }
  values = std::move(full);
  return true;
}

}  // namespace hf
