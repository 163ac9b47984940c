// Base of the box, sphere and capsule colliders and of the character controller: a
// volume attached to its object's transform, following it when it moves. It takes part
// in the scene's physics world while it is enabled and its object is active; its layer is
// its object's. A trigger collider reports objects entering and leaving it instead of
// blocking them. A collider on an object with a Rigidbody moves with that body.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/math/Types.h"
#include "physics/ShapeGeometry.h"

namespace hf::physics {

class PhysicsWorld;
class Rigidbody;

namespace detail {
struct ColliderProxy;
class WorldImpl;
}  // namespace detail

class Collider : public engine::Component {
 public:
  Collider() = default;
  ~Collider() override;

  // Centre of the volume in the object's local space.
  const engine::Vector3& center() const { return center_; }
  void SetCenter(const engine::Vector3& center);
  bool isTrigger() const { return isTrigger_; }
  void SetIsTrigger(bool trigger);

  // The body this collider moves with: the Rigidbody in the world on its own object, or null.
  Rigidbody* attachedRigidbody() const;
  // Whether queries and contacts see this collider now. False while it is disabled, its
  // object inactive, its sizes invalid, or the scene has no physics world.
  bool inWorld() const;
  // The point of the collider's volume closest to a world point (the point itself if inside).
  engine::Vector3 ClosestPoint(const engine::Vector3& point) const;

  // The volume in world space as the transform places it now.
  ShapePose WorldPose() const;
  ShapeGeometry WorldGeometry() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnLayerChanged() override;
  void OnSceneChanged() override;

 protected:
  // The volume for an object of scale `absScale` (componentwise absolute).
  virtual ShapeGeometry Geometry(const engine::Vector3& absScale) const = 0;
  // Why the settings cannot make a volume, or empty when they can.
  virtual std::string Problem() const = 0;
  // The type's name, for messages.
  virtual const char* KindName() const = 0;
  // The pose of the volume for the transform's current placement.
  virtual ShapePose PoseFor(const engine::Transform& t) const;
  // Subclasses call this after a change to their shape settings.
  void ShapeChanged();
  PhysicsWorld* world() const { return world_; }
  detail::ColliderProxy* proxy() const { return proxy_; }

 private:
  friend class detail::WorldImpl;
  void Join();
  void Leave();

  engine::Vector3 center_{0};
  bool isTrigger_ = false;
  PhysicsWorld* world_ = nullptr;
  detail::ColliderProxy* proxy_ = nullptr;
};

}  // namespace hf::physics
