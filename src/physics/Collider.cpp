/*
 * Ties a collider's place in the physics world to its component events: enabling joins, disabling
 * or destruction leaves. `proxy_` marks membership, and while it is null the setters only store
 * their values.
 */
#include "physics/Collider.h"

#include "engine/core/App.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics {

Collider::~Collider() {
  // The derived part is already gone here, so nothing reached from Leave may call the pure virtual
  // Geometry, Problem or KindName.
  Leave();
}

void Collider::SetCenter(const engine::Vector3& center) {
  center_ = center;
  ShapeChanged();
}

void Collider::SetIsTrigger(bool trigger) {
  if (trigger == isTrigger_) return;
  isTrigger_ = trigger;
  ShapeChanged();
}

void Collider::ShapeChanged() {
  if (proxy_) world_->impl().RefreshCollider(*proxy_);
}

Rigidbody* Collider::attachedRigidbody() const {
  return proxy_ && proxy_->body ? proxy_->body->rigidbody : nullptr;
}

bool Collider::inWorld() const {
  // A proxy alone is not enough, as a collider can be registered without being in the simulation.
  return proxy_ && proxy_->inBullet;
}

ShapePose Collider::PoseFor(const engine::Transform& t) const {
  return {t.TransformPoint(center_), t.rotation()};
}

ShapePose Collider::WorldPose() const {
  return PoseFor(transform());
}

ShapeGeometry Collider::WorldGeometry() const {
  // A mirrored object has negative scale; -2 counts as 2, so sizes stay positive.
  return Geometry(glm::abs(transform().lossyScale()));
}

engine::Vector3 Collider::ClosestPoint(const engine::Vector3& point) const {
  // Computed from the transform as it is now, so it needs no proxy.
  return physics::ClosestPoint(WorldGeometry(), WorldPose(), point);
}

void Collider::OnEnable() {
  Join();
}
void Collider::OnDisable() {
  Leave();
}

void Collider::OnLayerChanged() {
  if (proxy_) world_->impl().RefreshLayer(*proxy_);
}

void Collider::OnSceneChanged() {
  // The old scene's world let go of this collider when it ended.
  if (isActiveAndEnabled() && !proxy_) Join();
}

void Collider::Join() {
  // Makes joining repeatable, since both enabling and a scene change lead here.
  if (proxy_) return;
  PhysicsWorld* world = PhysicsWorld::Of(app());
  if (!world) {
    app().log().Error(std::string(KindName()) + " on '" + gameObject().name() +
                      "': this App has no physics world (InstallPhysics was not called)");
    return;
  }
  world->impl().AddCollider(*this);
}

void Collider::Leave() {
  // Does nothing for a collider that never joined, so the destructor can call it unconditionally.
  if (proxy_) world_->impl().RemoveCollider(*this);
}

}  // namespace hf::physics
