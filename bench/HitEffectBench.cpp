// Hit effects: what one effect costs when it comes from its pool and goes back, against
// building and destroying the same template for every hit, which is what the pools save.
#include <benchmark/benchmark.h>

#include "GameBenchApp.h"
#include "engine/core/App.h"
#include "engine/data/ObjectDef.h"
#include "engine/data/Resources.h"
#include "game/GameTypes.h"
#include "game/weapons/ParticleData.h"
#include "game/weapons/ParticleManager.h"

namespace hf {
namespace {

using bench::GameBenchConfig;

// Eight effects shown at once, as a shotgun's pellets do, then handed back.
void BM_PooledHitEffects(benchmark::State& state) {
  engine::App app(GameBenchConfig());
  engine::AppScope scope(app);
  app.Instantiate("ParticleManager");
  ParticleManager* manager = ParticleManager::Instance.Get(app).Get();
  GameObjectPool& pool = *manager->bloodParticlePool;
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      manager->InstanceParticle(ParticleType::Blood, engine::Vector3(1, 2, 3),
                                engine::Vector3(0, 90, 0));
    }
    // Handed back as the effects end.
    for (engine::Transform* t : pool.parentTransform()->children()) {
      if (t->gameObject().activeSelf())
        manager->ReturnToPool(ParticleType::Blood, &t->gameObject());
    }
    app.Tick(0.02f);
  }
  state.counters["pool size"] = static_cast<double>(pool.createdCount());
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_PooledHitEffects);

void BM_InstantiatedHitEffects(benchmark::State& state) {
  engine::App app(GameBenchConfig());
  engine::AppScope scope(app);
  auto* data = app.resources().Load<ParticleData>("ParticleData");
  const engine::Template* blood = data->GetParticle(ParticleType::Blood);
  for (auto _ : state) {
    engine::GameObject* shown[8];
    for (auto*& gm : shown) gm = app.Instantiate(*blood);
    for (auto* gm : shown) app.Destroy(gm);
    app.Tick(0.02f);  // the destroy queue runs at the end of a frame
  }
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_InstantiatedHitEffects);

}  // namespace
}  // namespace hf

BENCHMARK_MAIN();
