// The physics world of one scene: every enabled collider, rigid body and character
// controller of the scene's active objects. The App steps it after the FixedUpdate of
// each physics step. Trigger entries and exits found in a step are delivered after it,
// to every component of both objects (disabled ones too, so that one may wake itself) as
// long as the object is active. Queries see the transforms as they are when made.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/math/Types.h"
#include "physics/LayerMask.h"
#include "physics/RaycastHit.h"
#include "physics/TriggerInteraction.h"

namespace hf::engine {
class App;
}

namespace hf::physics {

class Collider;

namespace detail {
class WorldImpl;
}

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

class PhysicsWorld final : public engine::SceneSystem {
 public:
  explicit PhysicsWorld(engine::Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The world of the App's current scene, or null when physics is not installed.
  static PhysicsWorld* Of(engine::App& app);

  engine::App& app() const;

  engine::Vector3 gravity() const;
  void SetGravity(const engine::Vector3& gravity);
  // Whether queries that leave it to the world see triggers (they do by default).
  bool queriesHitTriggers() const;
  void SetQueriesHitTriggers(bool hit);

  void FixedStep(float dt) override;

  // The closest collider along the ray that does not contain the origin. Bad input (a
  // non-finite value, a zero direction, a negative distance, an empty mask) logs an error
  // and hits nothing.
  bool Raycast(const engine::Vector3& origin, const engine::Vector3& direction, RaycastHit& hit,
               float maxDistance = kInfinity, LayerMask mask = kDefaultRaycastLayers,
               TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  bool Raycast(const engine::Vector3& origin, const engine::Vector3& direction,
               float maxDistance = kInfinity, LayerMask mask = kDefaultRaycastLayers,
               TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  // Every collider along the ray, nearest first.
  std::vector<RaycastHit> RaycastAll(const engine::Vector3& origin,
                                     const engine::Vector3& direction,
                                     float maxDistance = kInfinity,
                                     LayerMask mask = kDefaultRaycastLayers,
                                     TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  // The first collider a sphere meets moving along the ray; `distance` is how far the
  // sphere's centre travelled. Colliders the sphere overlaps at the start are not hit.
  bool SphereCast(const engine::Vector3& origin, float radius, const engine::Vector3& direction,
                  RaycastHit& hit, float maxDistance = kInfinity,
                  LayerMask mask = kDefaultRaycastLayers,
                  TriggerInteraction triggers = TriggerInteraction::UseGlobal);
  // Every collider whose volume meets the sphere (touching counts).
  std::vector<Collider*> OverlapSphere(const engine::Vector3& center, float radius,
                                       LayerMask mask = kAllLayers,
                                       TriggerInteraction triggers = TriggerInteraction::UseGlobal);

  // Pushes moved transforms to the physics now (queries and steps do this themselves).
  void SyncTransforms();

  detail::WorldImpl& impl() { return *impl_; }

 private:
  bool Resolve(TriggerInteraction t) const;
  bool CheckCast(const char* what, const engine::Vector3& origin, const engine::Vector3& direction,
                 float maxDistance, LayerMask mask) const;

  engine::Scene& scene_;
  std::unique_ptr<detail::WorldImpl> impl_;
};

}  // namespace hf::physics
