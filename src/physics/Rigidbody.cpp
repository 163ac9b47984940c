/*
 * Keeps a rigid body's settings and velocities in the component and mirrors them to a Bullet body
 * while it is in a physics world. Enabling joins the world and disabling or destroying leaves it;
 * proxy_ is non-null only in between, and world_ is used only behind a test of proxy_. Setters
 * store the value first and then update the live body if there is one, so they also work before
 * joining. For a dynamic body in the world, Bullet holds the current velocities, not the fields.
 */
#include "physics/Rigidbody.h"

#include <cmath>
#include <string>

#include "engine/core/App.h"
#include "physics/PhysicsWorld.h"
#include "physics/detail/BulletMath.h"
#include "physics/detail/Describe.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics {

Rigidbody::~Rigidbody() {
  // Takes the body out of the world if it is still there, so the world is not left with a body
  // whose component is gone.
  Leave();
}

// Returns false after logging, and callers then return with their state unchanged. One NaN passed
// to Bullet would spread through the body's motion.
bool Rigidbody::Check(const engine::Vector3& v, const char* what) const {
  if (IsFinite(v)) return true;
  app().log().Error("Rigidbody on '" + gameObject().name() + "': " + what + " " +
                    detail::Describe(v) + " is not finite; ignored");
  return false;
}

void Rigidbody::SetMass(float mass) {
  // Zero is refused because AddForce divides by the mass, and in Bullet a mass of 0 means a static
  // body.
  if (!std::isfinite(mass) || mass <= 0) {
    app().log().Error("Rigidbody on '" + gameObject().name() + "': mass " + detail::Describe(mass) +
                      " must be above zero; it stays " + detail::Describe(mass_));
    return;
  }
  mass_ = mass;
  if (proxy_) world_->impl().ApplyBodySettings(*proxy_);
}

void Rigidbody::SetDrag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    app().log().Error("Rigidbody on '" + gameObject().name() + "': drag must not be negative");
    return;
  }
  drag_ = drag;
  if (proxy_) world_->impl().ApplyBodySettings(*proxy_);
}

void Rigidbody::SetAngularDrag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    app().log().Error("Rigidbody on '" + gameObject().name() +
                      "': angular drag must not be negative");
    return;
  }
  angularDrag_ = drag;
  if (proxy_) world_->impl().ApplyBodySettings(*proxy_);
}

void Rigidbody::SetUseGravity(bool use) {
  useGravity_ = use;
  if (proxy_) world_->impl().ApplyBodySettings(*proxy_);
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  // Setting the same value again must not reach the lines below, which would stop a moving body.
  if (kinematic == isKinematic_) return;
  isKinematic_ = kinematic;
  velocity_ = engine::Vector3(0);
  angularVelocity_ = engine::Vector3(0);
  if (proxy_) world_->impl().RefreshBody(*proxy_);
}

// Bullet changes the velocity of a dynamic body during steps, so velocity_ may be out of date and
// serves only outside the world or for a kinematic body.
engine::Vector3 Rigidbody::velocity() const {
  if (proxy_ && !isKinematic_) return detail::FromBt(proxy_->bt->getLinearVelocity());
  return velocity_;
}

void Rigidbody::SetVelocity(const engine::Vector3& velocity) {
  if (!Check(velocity, "velocity")) return;
  velocity_ = velocity;
  if (proxy_ && !isKinematic_) {
    proxy_->bt->setLinearVelocity(detail::ToBt(velocity));
    // Setting a velocity does not wake a sleeping Bullet body, so it is activated explicitly.
    proxy_->bt->activate(true);
  }
}

engine::Vector3 Rigidbody::angularVelocity() const {
  if (proxy_ && !isKinematic_) return detail::FromBt(proxy_->bt->getAngularVelocity());
  return angularVelocity_;
}

void Rigidbody::SetAngularVelocity(const engine::Vector3& velocity) {
  if (!Check(velocity, "angular velocity")) return;
  angularVelocity_ = velocity;
  if (proxy_ && !isKinematic_) {
    proxy_->bt->setAngularVelocity(detail::ToBt(velocity));
    proxy_->bt->activate(true);
  }
}

// Force and Acceleration act over the next step, while Impulse and VelocityChange alter the
// velocity at once. Force and Impulse are divided by the mass; the other two ignore it. Kinematic
// bodies take none of them.
void Rigidbody::AddForce(const engine::Vector3& force, ForceMode mode) {
  if (!Check(force, "force") || isKinematic_) return;
  if (!proxy_) {
    // Out of the world only the instant changes can be kept.
    if (mode == ForceMode::Impulse) velocity_ += force / mass_;
    // Mass plays no part here: a change of 10 adds 10, where an impulse of 10 on a mass of 2 adds
    // 5.
    if (mode == ForceMode::VelocityChange) velocity_ += force;
    return;
  }
  btRigidBody& body = *proxy_->bt;
  btVector3 f = detail::ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      body.applyCentralForce(f);
      break;
    case ForceMode::Acceleration:
      // Bullet divides a force by the mass, so multiplying by it first leaves f as the
      // acceleration.
      body.applyCentralForce(f * mass_);
      break;
    case ForceMode::Impulse:
      body.applyCentralImpulse(f);
      break;
    case ForceMode::VelocityChange:
      body.setLinearVelocity(body.getLinearVelocity() + f);
      break;
  }
  body.activate(true);
}

// Outside the world the torque is dropped in every mode, unlike AddForce, as no inertia is known
// without a Bullet body.
void Rigidbody::AddTorque(const engine::Vector3& torque, ForceMode mode) {
  if (!Check(torque, "torque") || isKinematic_ || !proxy_) return;
  btRigidBody& body = *proxy_->bt;
  btVector3 t = detail::ToBt(torque);
  switch (mode) {
    case ForceMode::Force:
      body.applyTorque(t);
      break;
    case ForceMode::Acceleration:
      // Inverting the inverse inertia gives the world-space inertia tensor; multiplied by t it is
      // the torque whose angular acceleration is t.
      body.applyTorque(body.getInvInertiaTensorWorld().inverse() * t);
      break;
    case ForceMode::Impulse:
      body.applyTorqueImpulse(t);
      break;
    case ForceMode::VelocityChange:
      body.setAngularVelocity(body.getAngularVelocity() + t);
      break;
  }
  body.activate(true);
}

// A body outside the world or a kinematic one is never reported as asleep.
bool Rigidbody::IsSleeping() const {
  return proxy_ && !isKinematic_ && !proxy_->bt->isActive();
}

void Rigidbody::WakeUp() {
  if (proxy_) proxy_->bt->activate(true);
}

void Rigidbody::OnEnable() {
  Join();
}
void Rigidbody::OnDisable() {
  Leave();
}

void Rigidbody::OnLayerChanged() {
  if (proxy_) world_->impl().RefreshLayer(*proxy_);
}

void Rigidbody::OnSceneChanged() {
  // Joins only when there is no body yet, for instance because an earlier Join found no world.
  if (isActiveAndEnabled() && !proxy_) Join();
}

void Rigidbody::Join() {
  if (proxy_) return;
  // Looks in the App's current scene, so the world must exist before the component is enabled;
  // otherwise the body stays out and its setters only store values.
  PhysicsWorld* world = PhysicsWorld::Of(app());
  if (!world) {
    app().log().Error("Rigidbody on '" + gameObject().name() +
                      "': this App has no physics world (InstallPhysics was not called)");
    return;
  }
  world->impl().AddBody(*this);
}

// Does nothing without a body, so OnDisable followed by the destructor is fine.
void Rigidbody::Leave() {
  if (proxy_) world_->impl().RemoveBody(*this);
}

}  // namespace hf::physics
