/*
 * Connects physics to the engine at two points: a scene system factory that makes a PhysicsWorld
 * for a scene, and a type registry that lets data files create the components and set their
 * fields. The two functions share no state.
 */
#include "physics/PhysicsSetup.h"

#include <memory>

#include "engine/core/App.h"
#include "engine/data/TypeRegistry.h"
#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/CharacterController.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

namespace hf::physics {

void InstallPhysics(engine::App& app) {
  // Makes a repeated call harmless: once the current scene has a world, no second factory is
  // added.
  if (PhysicsWorld::Of(app)) return;
  app.AddSceneSystemFactory(
      [](engine::Scene& scene) { return std::make_unique<PhysicsWorld>(scene); });
}

void RegisterPhysicsTypes(engine::TypeRegistry& r) {
  // Fields go through the setters, so a value written at run time from data (a template
  // instance's overrides) reshapes a collider that is already in the world.
  r.AddComponent<Collider>("Collider")
      .Property("center", &Collider::SetCenter)
      .Property("isTrigger", &Collider::SetIsTrigger);
  // The shapes name Collider as their base instead of listing center and isTrigger again.
  r.AddComponent<BoxCollider>("BoxCollider")
      .Base<Collider>()
      .Property("size", &BoxCollider::SetSize);
  r.AddComponent<SphereCollider>("SphereCollider")
      .Base<Collider>()
      .Property("radius", &SphereCollider::SetRadius);
  r.AddComponent<CapsuleCollider>("CapsuleCollider")
      .Base<Collider>()
      .Property("radius", &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::SetDirection);
  // A CharacterController is itself a Collider, with its own height and radius, and does not build
  // on CapsuleCollider.
  r.AddComponent<CharacterController>("CharacterController")
      .Base<Collider>()
      .Property("height", &CharacterController::SetHeight)
      .Property("radius", &CharacterController::SetRadius)
      .Property("slopeLimit", &CharacterController::SetSlopeLimit)
      .Property("stepOffset", &CharacterController::SetStepOffset)
      .Property("skinWidth", &CharacterController::SetSkinWidth);
  // Rigidbody is not a Collider, so it has no base here. Its setters check what the data gives: a
  // mass of 0 is logged and the previous mass stays.
  r.AddComponent<Rigidbody>("Rigidbody")
      .Property("mass", &Rigidbody::SetMass)
      .Property("drag", &Rigidbody::SetDrag)
      .Property("angularDrag", &Rigidbody::SetAngularDrag)
      .Property("useGravity", &Rigidbody::SetUseGravity)
      .Property("isKinematic", &Rigidbody::SetIsKinematic);
}

}  // namespace hf::physics
