// Physics costs that the game pays every frame: ray casts (shots, ground and aim rays)
// against a level of about 500 colliders, one character-controller move, and a frame of
// a crowd of remote players' copies moving.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/App.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/PhysicsSetup.h"
#include "physics/PhysicsWorld.h"
#include "physics/Rigidbody.h"
#include "physics/SphereCollider.h"

namespace {

using hf::engine::Vector3;

hf::engine::AppConfig Quiet() {
  hf::engine::AppConfig c;
  c.echoLog = false;
  return c;
}

// A 100 x 100 level: a floor and 499 crates, pillars and balls at fixed random places.
struct Level {
  hf::engine::App app{Quiet()};
  hf::physics::PhysicsWorld* world = nullptr;

  Level() {
    hf::physics::InstallPhysics(app);
    world = hf::physics::PhysicsWorld::Of(app);
    auto* floor = app.CreateGameObject("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<hf::physics::BoxCollider>()->SetSize({100, 1, 100});
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-45, 45);
    std::uniform_real_distribution<float> size(0.5f, 3);
    for (int i = 0; i < 499; ++i) {
      auto* o = app.CreateGameObject("Obstacle");
      Vector3 s(size(rng), size(rng) * 2, size(rng));
      // A clear ring around the centre for the walking controller.
      Vector3 p(place(rng), s.y / 2, place(rng));
      if (std::hypot(p.x, p.z) < 12) p.x += p.x < 0 ? -12 : 12;
      o->transform().SetPosition(p);
      if (i % 5 == 0) {
        o->AddComponent<hf::physics::SphereCollider>()->SetRadius(s.x / 2);
      } else {
        o->transform().SetEulerAngles({0, place(rng) * 4, 0});
        o->AddComponent<hf::physics::BoxCollider>()->SetSize(s);
      }
    }
  }
};

void BM_RaycastAmong500Colliders(benchmark::State& state) {
  Level level;
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(-40, 40);
  std::uniform_real_distribution<float> turn(0, 6.2831853f);
  struct Ray {
    Vector3 origin, direction;
  };
  std::vector<Ray> rays(1024);
  for (Ray& r : rays) {
    float a = turn(rng);
    r.origin = {place(rng), 1.6f, place(rng)};
    r.direction = {std::cos(a), -0.05f, std::sin(a)};
  }
  std::size_t i = 0;
  int hits = 0;
  hf::physics::RaycastHit hit;
  for (auto _ : state) {
    const Ray& r = rays[i++ & 1023];
    hits += level.world->Raycast(r.origin, r.direction, hit, 100) ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastAmong500Colliders);

void BM_ControllerMoveAmong500Colliders(benchmark::State& state) {
  Level level;
  auto* player = level.app.CreateGameObject("Player");
  player->transform().SetPosition({0, 1.1f, 0});
  auto* cc = player->AddComponent<hf::physics::CharacterController>();
  const float dt = 0.02f;
  float heading = 0;
  float fall = 0;
  int grounded = 0;
  for (auto _ : state) {
    // Walking at 6 units per second, turning slowly, and back towards the middle when it
    // strays; pressed to the ground as a player is.
    heading += 0.01f;
    Vector3 p = player->transform().position();
    Vector3 dir(std::cos(heading), 0, std::sin(heading));
    if (std::hypot(p.x, p.z) > 10) dir = glm::normalize(Vector3(-p.x, 0, -p.z));
    if (cc->isGrounded()) fall = -4.5f;
    fall -= 24 * dt;
    benchmark::DoNotOptimize(cc->Move(dir * (6 * dt) + Vector3(0, fall * dt, 0)));
    grounded += cc->isGrounded() ? 1 : 0;
  }
  state.counters["grounded ratio"] =
      static_cast<double>(grounded) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ControllerMoveAmong500Colliders);

// One frame of an App watching 29 other players crowd the middle of the level: each copy
// (a body box, a torso box and a head sphere one object further down) steps and turns as
// the network moves it, then the physics step and a shot. range(0) crates (dynamic
// bodies) rest among them.
void BM_CrowdOfCopiesFrame(benchmark::State& state) {
  Level level;
  for (int i = 0; i < state.range(0); ++i) {
    auto* crate = level.app.CreateGameObject("Crate");
    crate->transform().SetPosition({-3.0f + 3.0f * static_cast<float>(i), 0.4f, 1.5f});
    crate->AddComponent<hf::physics::BoxCollider>()->SetSize({0.8f, 0.8f, 0.8f});
    crate->AddComponent<hf::physics::Rigidbody>();
  }
  std::vector<hf::engine::Transform*> copies;
  for (int i = 0; i < 29; ++i) {
    auto* root = level.app.CreateGameObject("Copy");
    root->transform().SetPosition(
        {-5.0f + 2.0f * static_cast<float>(i % 6), 1, -5.0f + 2.0f * static_cast<float>(i / 6)});
    root->AddComponent<hf::physics::BoxCollider>()->SetSize({0.8f, 2, 0.8f});
    auto* torso = level.app.CreateGameObject("Torso", &root->transform());
    torso->transform().SetLocalPosition({0, -0.3f, 0});
    torso->AddComponent<hf::physics::BoxCollider>()->SetSize({0.5f, 0.7f, 0.3f});
    auto* neck = level.app.CreateGameObject("Neck", &root->transform());
    neck->transform().SetLocalPosition({0, 0.55f, 0.05f});
    auto* head = level.app.CreateGameObject("Head", &neck->transform());
    head->transform().SetLocalPosition({0, 0.1f, 0});
    head->AddComponent<hf::physics::SphereCollider>()->SetRadius(0.15f);
    copies.push_back(&root->transform());
  }
  level.app.Tick(0.02f);
  float t = 0;
  hf::physics::RaycastHit hit;
  for (auto _ : state) {
    t += 0.02f;
    for (std::size_t i = 0; i < copies.size(); ++i) {
      float phase = t + static_cast<float>(i);
      Vector3 p = copies[i]->position();
      copies[i]->SetPosition({p.x + 0.02f * std::cos(phase), 1, p.z + 0.02f * std::sin(phase)});
      copies[i]->SetEulerAngles({0, 30 * phase, 0});
    }
    level.app.Tick(0.02f);
    benchmark::DoNotOptimize(level.world->Raycast({0, 1.6f, -9}, {0, 0, 1}, hit, 30));
  }
}
BENCHMARK(BM_CrowdOfCopiesFrame)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
