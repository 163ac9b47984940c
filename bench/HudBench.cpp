// The match HUD per frame: the whole canvas at rest against the same canvas while a
// weapon fires every frame, which kicks the crosshair, opens the procedural ring,
// restarts the hit marker and keeps the damage arrow's fade running.
#include <benchmark/benchmark.h>

#include "GameBenchApp.h"
#include "engine/core/App.h"
#include "game/GameTypes.h"
#include "game/hud/Crosshair.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/DamageIndicator.h"

namespace hf {
namespace {

using bench::GameBenchConfig;

void BM_HudFrameAtRest(benchmark::State& state) {
  engine::App app(GameBenchConfig());
  engine::AppScope scope(app);
  app.Instantiate("GameCanvas");
  app.Tick(0.02f);
  for (auto _ : state) app.Tick(0.02f);
}
BENCHMARK(BM_HudFrameAtRest);

void BM_HudFrameFiringAndHit(benchmark::State& state) {
  engine::App app(GameBenchConfig());
  engine::AppScope scope(app);
  app.Instantiate("GameCanvas");
  app.Tick(0.02f);
  Crosshair* cross = Crosshair::Instance();
  CrosshairController* ring = CrosshairController::Instance();
  DamageIndicator* arrow = DamageIndicator::Instance();
  for (auto _ : state) {
    cross->OnFire();
    cross->OnHit();
    ring->Spread(1.5f);
    arrow->ShowDamageIndicator(engine::Vector3(1, 0, 5));
    app.Tick(0.02f);
  }
}
BENCHMARK(BM_HudFrameFiringAndHit);

}  // namespace
}  // namespace hf

BENCHMARK_MAIN();
