// What navigation costs: building a map's mesh (done once per map and process), a bot's
// planner for a map already built (collecting the colliders and finding the cached mesh),
// one route between two spawn points, and one random spot.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "GameBenchApp.h"
#include "bots/nav/NavAgent.h"
#include "bots/nav/NavMesh.h"
#include "bots/nav/NavMeshBuilder.h"
#include "bots/nav/NavSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "physics/PhysicsSetup.h"

namespace {

using hf::engine::Vector3;

const char* const kMaps[] = {"Warehouse", "Outpost", "Foundry", "Harbor", "Orchard"};

struct LoadedMap {
  hf::engine::App app{hf::bench::GameBenchConfig()};
  std::vector<Vector3> spawns;

  explicit LoadedMap(const char* name) {
    hf::physics::InstallPhysics(app);
    app.LoadSceneNow(name);
    for (auto* s : app.FindGameObjectsWithTag("SpawnPoint"))
      spawns.push_back(s->transform().position());
  }
};

void BM_BuildNavMesh(benchmark::State& state) {
  const char* name = kMaps[state.range(0)];
  LoadedMap map(name);
  hf::bots::NavSource source = hf::bots::NavSource::FromScene(map.app.scene());
  hf::bots::NavAgent agent = hf::bots::NavAgent::FromPlayerTemplate(map.app);
  for (auto _ : state) benchmark::DoNotOptimize(hf::bots::BuildNavMesh(source, agent));
  state.SetLabel(name);
}
BENCHMARK(BM_BuildNavMesh)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_PlannerForBuiltMap(benchmark::State& state) {
  LoadedMap map(kMaps[state.range(0)]);
  auto first = hf::bots::NavMesh::ForScene(map.app.scene());
  for (auto _ : state) benchmark::DoNotOptimize(hf::bots::NavMesh::ForScene(map.app.scene()));
  state.SetLabel(kMaps[state.range(0)]);
}
BENCHMARK(BM_PlannerForBuiltMap)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// Across the map: from each spawn point to the one half the circle away.
void BM_FindPath(benchmark::State& state) {
  LoadedMap map(kMaps[state.range(0)]);
  auto nav = hf::bots::NavMesh::ForScene(map.app.scene());
  std::vector<hf::bots::NavWaypoint> path;
  std::size_t i = 0, n = map.spawns.size();
  for (auto _ : state) {
    nav->FindPath(map.spawns[i % n], map.spawns[(i + n / 2) % n], path);
    benchmark::DoNotOptimize(path.data());
    ++i;
  }
  state.SetLabel(kMaps[state.range(0)]);
}
BENCHMARK(BM_FindPath)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_RandomPoint(benchmark::State& state) {
  LoadedMap map(kMaps[state.range(0)]);
  auto nav = hf::bots::NavMesh::ForScene(map.app.scene());
  std::mt19937 rng(1);
  for (auto _ : state) benchmark::DoNotOptimize(nav->RandomPoint(rng));
  state.SetLabel(kMaps[state.range(0)]);
}
BENCHMARK(BM_RandomPoint)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
