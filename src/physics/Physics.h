// Queries on the physics world of the App being stepped on this thread (App::Current()),
// for game code that does not hold its App. Without a current App, or in an App without
// physics, they hit nothing (the latter logs an error).
#pragma once

#include <vector>

#include "engine/math/Types.h"
#include "physics/LayerMask.h"
#include "physics/PhysicsWorld.h"
#include "physics/RaycastHit.h"
#include "physics/TriggerInteraction.h"

namespace hf::physics {

class Collider;

class Physics {
 public:
  static PhysicsWorld* World();

  static bool Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
                      RaycastHit& hit, float maxDistance = kInfinity,
                      LayerMask mask = kDefaultRaycastLayers,
                      TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  static bool Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
                      float maxDistance = kInfinity, LayerMask mask = kDefaultRaycastLayers,
                      TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(
      const engine::Vector3& origin, const engine::Vector3& direction,
      float maxDistance = kInfinity, LayerMask mask = kDefaultRaycastLayers,
      TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  static bool SphereCast(const engine::Vector3& origin, float radius,
                         const engine::Vector3& direction, RaycastHit& hit,
                         float maxDistance = kInfinity, LayerMask mask = kDefaultRaycastLayers,
                         TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  static std::vector<Collider*> OverlapSphere(
      const engine::Vector3& center, float radius, LayerMask mask = kAllLayers,
      TriggerInteraction triggers = TriggerInteraction::UseGlobal);
};

}  // namespace hf::physics
