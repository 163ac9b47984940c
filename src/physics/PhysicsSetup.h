// Wiring physics into an App and its data files.
#pragma once

namespace hf::engine {
class App;
class TypeRegistry;
}  // namespace hf::engine

namespace hf::physics {

// Gives the App's current scene and every scene it loads from now on a physics world.
// Call it before creating objects with colliders.
void InstallPhysics(engine::App& app);

// Registers BoxCollider, SphereCollider, CapsuleCollider, CharacterController and
// Rigidbody (and the abstract Collider) with their data fields.
void RegisterPhysicsTypes(engine::TypeRegistry& registry);

}  // namespace hf::physics
