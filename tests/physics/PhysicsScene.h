// A small test scene: an App with physics installed and helpers that place colliders.
#pragma once

#include <string>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "physics/BoxCollider.h"
#include "physics/CapsuleCollider.h"
#include "physics/CharacterController.h"
#include "physics/PhysicsSetup.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"
#include "support/QuietApp.h"

namespace hf::physics::testing {

using engine::GameObject;
using engine::Vector3;

class PhysicsScene {
 public:
  explicit PhysicsScene(engine::AppConfig config = testing_support::QuietConfig())
      : app(std::move(config)) {
    InstallPhysics(app);
  }

  PhysicsWorld& world() { return *PhysicsWorld::Of(app); }

  GameObject* Box(const std::string& name, const Vector3& position, const Vector3& size,
                  int layer = 0, engine::Transform* parent = nullptr) {
    GameObject* o = Place(name, position, layer, parent);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
  }
  GameObject* Sphere(const std::string& name, const Vector3& position, float radius,
                     int layer = 0) {
    GameObject* o = Place(name, position, layer, nullptr);
    o->AddComponent<SphereCollider>()->SetRadius(radius);
    return o;
  }
  // A static floor whose top face is at y = `top`.
  GameObject* Floor(float top = 0, const std::string& name = "Floor") {
    return Box(name, {0, top - 0.5f, 0}, {100, 1, 100});
  }
  // A standing controller (height 2, radius 0.5) whose feet are at `feet`.
  CharacterController* Walker(const Vector3& feet, const std::string& name = "Walker") {
    GameObject* o = app.CreateGameObject(name);
    o->transform().SetPosition(feet + Vector3(0, 1, 0));
    return o->AddComponent<CharacterController>();
  }

  // Frames of one physics step each.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) app.Tick(0.02f);
  }

  engine::App app;

 private:
  GameObject* Place(const std::string& name, const Vector3& position, int layer,
                    engine::Transform* parent) {
    GameObject* o = app.CreateGameObject(name, parent);
    o->transform().SetPosition(position);
    o->SetLayer(layer);
    return o;
  }
};

}  // namespace hf::physics::testing
