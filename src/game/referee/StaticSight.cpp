/*
 * Casts a ray between two points and decides whether what it strikes is fixed. The nearest hit is
 * judged first, and the full list is searched only when that one does not count. Both casts use
 * the same mask, length and trigger rule, so they consider the same colliders.
 */
#include "game/referee/StaticSight.h"

#include <glm/geometric.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/player/PlayerManager.h"
#include "physics/Collider.h"
#include "physics/Layers.h"
#include "physics/Physics.h"

namespace hf {
namespace {

// An inverted mask: a layer not listed here can block sight.
constexpr physics::LayerMask kSceneryLayers =
    ~(physics::LayerMask::Layer(physics::layers::kIgnoreRaycast) | physics::LayerMask::Layer(physics::layers::kWater) |
      physics::LayerMask::Layer(physics::layers::kLocalPlayer) | physics::LayerMask::Layer(physics::layers::kHumanHitBox) |
      physics::LayerMask::Layer(physics::layers::kZombieHitBox) |
      physics::LayerMask::Layer(physics::layers::kLocalWeapon));

// A collider that no longer exists is not fixed. PlayerManager is looked up on the root, so
// colliders on a player's children are excluded too.
bool IsFixed(const physics::RaycastHit& hit) {
  physics::Collider* c = hit.collider.Get();
  if (!c || c->attachedRigidbody()) return false;
  engine::GameObject& object = c->gameObject();
  if (object.tag() == "Destructible") return false;
  return !object.transform().root().gameObject().GetComponent<PlayerManager>();
}

}  // namespace

bool StaticSceneryBetween(const engine::Vector3& from, const engine::Vector3& to) {
  const engine::Vector3 d = to - from;
  const float length = glm::length(d);
  // The negated comparison also catches a NaN length, before the division below.
  if (!(length > 1e-4f)) return false;
  const engine::Vector3 direction = d / length;
  // The nearest hit is nearly always the answer; only a player or a body in the way
  // needs the whole list.
  physics::RaycastHit nearest;
  if (!physics::Physics::Raycast(from, direction, nearest, length, kSceneryLayers, physics::TriggerInteraction::Ignore)) {
    return false;
  }
  if (IsFixed(nearest)) return true;
  for (const physics::RaycastHit& hit :
       physics::Physics::RaycastAll(from, direction, length, kSceneryLayers, physics::TriggerInteraction::Ignore)) {
    if (IsFixed(hit)) return true;
  }
  return false;
}

}  // namespace hf
