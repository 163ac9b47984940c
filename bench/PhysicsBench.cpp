// Physics costs that the game pays every frame: ray casts (shots, ground and aim rays)
// against a level of about 500 colliders, and one character-controller move.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/core/App.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/PhysicsSetup.h"
#include "physics/PhysicsWorld.h"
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

}  // namespace

BENCHMARK_MAIN();
