// The Bullet side of colliders and rigid bodies. Each collider is one Bullet collision
// object, used by queries and triggers; a rigid body is one more Bullet body whose
// compound shape copies the solid colliders of its object and which alone takes part in
// the contact solver. Every Bullet object's user pointer leads back to its proxy.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/Transform.h"
#include "engine/core/TransformWatcher.h"
#include "engine/math/Types.h"
#include "physics/ShapeGeometry.h"

namespace hf::engine {
class GameObject;
}

namespace hf::physics {
class Collider;
class Rigidbody;
}  // namespace hf::physics

namespace hf::physics::detail {

struct BodyProxy;
class WorldImpl;

// A transform's world placement, kept to notice when it changes.
struct Placement {
  engine::Vector3 position{0};
  engine::Quaternion rotation{1, 0, 0, 0};
  engine::Vector3 scale{1};

  static Placement Of(const engine::Transform& t) {
    return {t.position(), t.rotation(), t.lossyScale()};
  }
  bool finite() const {
    return IsFinite(position) && IsFinite(scale) && std::isfinite(rotation.x) &&
           std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w);
  }
  bool operator==(const Placement& o) const {
    return position == o.position && rotation == o.rotation && scale == o.scale;
  }
};

struct Proxy {
  enum class Kind { Collider, Body };
  explicit Proxy(Kind k) : kind(k) {}
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  Kind kind;
  engine::GameObject* owner = nullptr;
};

struct ColliderProxy : Proxy {
  explicit ColliderProxy(WorldImpl& world) : Proxy(Kind::Collider), watch(world, *this) {}

  // Watches the collider's transform, so that the world looks only at colliders that moved.
  struct Watch final : engine::TransformWatcher {
    Watch(WorldImpl& w, ColliderProxy& p) : world(w), proxy(p) {}
    void TransformMoved() override;
    WorldImpl& world;
    ColliderProxy& proxy;
  };
  Watch watch;
  bool moved = false;  // in the world's list of colliders to look at
  Collider* collider = nullptr;
  BodyProxy* body = nullptr;  // the body of its object while that body is in the world
  bool isController = false;
  bool isTrigger = false;
  bool valid = false;     // its settings and scale make a volume
  bool inBullet = false;  // added to the Bullet world
  std::string problem;    // the last problem logged, so each is logged once
  ShapeGeometry geometry;
  ShapePose pose;
  std::size_t index = 0;  // in the world's collider list
  std::unique_ptr<btCollisionShape> shape;
  btCollisionObject bt;
};

struct BodyProxy : Proxy {
  BodyProxy() : Proxy(Kind::Body) {}

  Rigidbody* rigidbody = nullptr;
  bool kinematic = false;
  bool hasSolid = false;         // at least one solid collider gives it a shape
  float smallestHalfExtent = 0;  // of its solid colliders
  bool inBullet = false;
  bool badPoseLogged = false;  // its transform was not finite, and that was logged
  Placement placement;
  // Declared before the body so that they outlive it.
  btEmptyShape emptyShape;
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> bt;

  // Simulated and solid: it meets other things in the contact solver.
  bool collidesAsDynamic() const { return !kinematic && hasSolid; }
};

inline Proxy* ProxyOf(const btCollisionObject* o) {
  return o ? static_cast<Proxy*>(o->getUserPointer()) : nullptr;
}
inline Proxy* ProxyOf(const btBroadphaseProxy* bp) {
  return bp ? ProxyOf(static_cast<const btCollisionObject*>(bp->m_clientObject)) : nullptr;
}
// The collider behind a Bullet object, or null for a body.
template <class T>
ColliderProxy* ColliderOf(const T* bulletThing) {
  Proxy* p = ProxyOf(bulletThing);
  return p && p->kind == Proxy::Kind::Collider ? static_cast<ColliderProxy*>(p) : nullptr;
}

inline engine::Vector3 AbsScale(const engine::Transform& t) {
  return glm::abs(t.lossyScale());
}

// The Bullet shape for a volume (its placement is the collision object's).
std::unique_ptr<btCollisionShape> MakeShape(const ShapeGeometry& g);
// Half the smallest extent of the volume.
float SmallestHalfExtent(const ShapeGeometry& g);

}  // namespace hf::physics::detail
