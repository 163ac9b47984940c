// A rigid body: it makes the colliders on its own object move as one body under gravity,
// forces and contacts (dynamic), or follow the transform and push dynamic bodies aside
// (kinematic). Colliders on child objects are not part of it; they follow their own
// transforms. The body's centre of mass is its object's origin.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf::physics {

class PhysicsWorld;

namespace detail {
struct BodyProxy;
class WorldImpl;
}  // namespace detail

enum class ForceMode {
  Force,           // mass x distance / time^2, spread over the next physics step
  Acceleration,    // distance / time^2 whatever the mass, over the next step
  Impulse,         // mass x distance / time, at once
  VelocityChange,  // distance / time whatever the mass, at once
};

class Rigidbody : public engine::Component {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  float mass() const { return mass_; }
  // Above zero; other values are refused with an error.
  void SetMass(float mass);
  float drag() const { return drag_; }
  void SetDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float drag);
  bool useGravity() const { return useGravity_; }
  void SetUseGravity(bool use);
  // A kinematic body is moved by its transform only; switching either way clears its velocity.
  bool isKinematic() const { return isKinematic_; }
  void SetIsKinematic(bool kinematic);

  engine::Vector3 velocity() const;
  void SetVelocity(const engine::Vector3& velocity);
  engine::Vector3 angularVelocity() const;  // radians per second
  void SetAngularVelocity(const engine::Vector3& velocity);
  // Ignored by kinematic bodies; a non-finite vector is refused with an error.
  void AddForce(const engine::Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const engine::Vector3& torque, ForceMode mode = ForceMode::Force);

  // Resting bodies stop being simulated until something touches or moves them.
  bool IsSleeping() const;
  void WakeUp();
  // Whether the body is simulated now (enabled, object active, the scene has a world).
  bool inWorld() const { return proxy_ != nullptr; }

  void OnEnable() override;
  void OnDisable() override;
  void OnLayerChanged() override;
  void OnSceneChanged() override;

 private:
  friend class detail::WorldImpl;
  void Join();
  void Leave();
  bool Check(const engine::Vector3& v, const char* what) const;

  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  // Kept here while the body is out of the world.
  engine::Vector3 velocity_{0};
  engine::Vector3 angularVelocity_{0};
  PhysicsWorld* world_ = nullptr;
  detail::BodyProxy* proxy_ = nullptr;
};

}  // namespace hf::physics
