/*
 * Packs a player's written values into a shorter wire form and unpacks them on the copies. Both
 * directions ask Find for the layout, which walks the view's live observers in order and adds up
 * how many values each one streams. ToWire uses the indices to leave out or shrink values, and
 * FromWire to rebuild them from the body and camera it received. Each side works the layout out
 * for itself, so both need the same observers, order and stream settings. Without a layout the
 * values pass unchanged.
 */
#include "game/netsync/PlayerStreamShape.h"

#include <algorithm>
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

// fmod leaves an angle between -360 and 360 and the corrections bring it into (-180, 180]: 350
// becomes -10 and then -100 steps, while -180 becomes 180 and then 1800.
std::int32_t TurnSteps(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a > 180) a -= 360;
  if (a <= -180) a += 360;
  return static_cast<std::int32_t>(std::lround(a * PlayerStreamShape::kTurnStepsPerDegree));
}

template <class T>
bool Is(net::StreamObserver* o) {
  return dynamic_cast<T*>(o) != nullptr;
}

}  // namespace

// Sorts the observers by type again when the live list differs from the kept one in length, order
// or any pointer. A later call may change the list this returns.
const std::vector<PlayerStreamShape::Observed>& PlayerStreamShape::Parts() const {
  const std::vector<net::StreamObserver*> live = view_->observers();
  const bool same =
      std::equal(live.begin(), live.end(), parts_.begin(), parts_.end(),
                 [](net::StreamObserver* o, const Observed& p) { return o == p.observer; });
  if (same) return parts_;
  parts_.clear();
  for (net::StreamObserver* o : live) {
    Part part = Is<net::NetworkTransformSync>(o) ? Part::Transform
                : Is<PlayerSync>(o)              ? Part::Sync
                : Is<V_LookSync>(o)              ? Part::Look
                : Is<PlayerWeaponManager>(o)     ? Part::Weapons
                : Is<PlayerHealth>(o)            ? Part::Health
                : Is<PlayerAnimationSync>(o)     ? Part::Animation
                                                 : Part::Unknown;
    parts_.push_back({o, part});
  }
  return parts_;
}

// `at` is the index of the next component's first value. With position and rotation synced first
// and the body sync next, position is 0, rotation 1, the four flags 2 to 5 and the camera 6.
std::optional<PlayerStreamShape::Layout> PlayerStreamShape::Find() const {
  Layout out;
  std::optional<std::size_t> position, camera;
  const PlayerSync* sync = nullptr;
  const V_LookSync* look = nullptr;
  std::size_t lookAt = 0;
  std::size_t at = 0;
  for (const Observed& o : Parts()) {
    switch (o.part) {
      case Part::Transform: {
        const auto* t = static_cast<const net::NetworkTransformSync*>(o.observer);
        if (t->syncPosition) position = at;
        at += (t->syncPosition ? 1 : 0) + (t->syncRotation ? 1 : 0);
        break;
      }
      case Part::Sync:
        sync = static_cast<const PlayerSync*>(o.observer);
        // PlayerSync writes four flags before the camera rotation; changing that order moves this
        // index.
        camera = at + 4;
        at += PlayerSync::kStreamValues;
        break;
      case Part::Look:
        look = static_cast<const V_LookSync*>(o.observer);
        lookAt = at;
        at += V_LookSync::kStreamValues;
        break;
      case Part::Weapons:
        out.muzzlePosition = at + PlayerWeaponManager::kStreamMuzzlePosition;
        out.muzzleRotation = at + PlayerWeaponManager::kStreamMuzzleRotation;
        at += PlayerWeaponManager::kStreamValues;
        break;
      case Part::Health:
        at += PlayerHealth::kStreamValues;
        break;
      case Part::Animation:
        at += PlayerAnimationSync::kStreamValues;
        break;
      case Part::Unknown:
        // The length of an unknown write cannot be counted, so no later index would hold.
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

// The wire form is built aside and swapped in at the end; a count or a body or camera type that
// does not fit leaves the write as it was.
void PlayerStreamShape::ToWire(engine::ValueArray& values) const {
  const std::optional<Layout> layout = Find();
  if (!layout || values.size() != layout->values) return;
  const Vector3* body = values[layout->position].get<Vector3>();
  const Quaternion* camera = values[layout->camera].get<Quaternion>();
  if (!body || !camera) return;
  engine::ValueArray wire;
  wire.reserve(layout->wireValues());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // An empty optional equals no index, so a part the view lacks never matches.
    if (i == layout->pitch) continue;
    if (i == layout->muzzlePosition) {
      const Vector3* muzzle = values[i].get<Vector3>();
      // On the stream's own grid, so that an offset that rounds the same stays equal and
      // a delta leaves it out.
      const Vector3 offset = muzzle ? *muzzle - *body : Vector3(0.0f);
      wire.emplace_back(glm::round(offset * net::kFixedPointScale) / net::kFixedPointScale);
    } else if (i == layout->muzzleRotation) {
      const Quaternion* muzzle = values[i].get<Quaternion>();
      // This is the turn that FromWire multiplies back onto the camera; a muzzle of another type
      // travels as no turn.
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

// False means the values do not fit the layout. They are moved out as the loop goes, so after a
// false return the array may be partly emptied.
bool PlayerStreamShape::FromWire(engine::ValueArray& values) const {
  const std::optional<Layout> layout = Find();
  if (!layout) return true;
  // Keeps each `values[next++]` below in range: the loop takes none for the pitch, three for the
  // muzzle's turn and one for any other value, so 20 values with both come from 20 - 1 + 2 = 21.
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
  // The empty slots are filled only now, because the body and camera may stand after them in the
  // order. Nothing is added to `full` from here on, so these pointers stay valid.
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
