// What a bot match costs: 10 and 30 bots play one whole map of the first mode (every
// round, up to the change of map) on the embedded server and the loopback transport.
// Reported: simulated seconds per wall second, client frames per wall second (frames of
// every phone together) and the process's peak memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <string>

#include "engine/core/App.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace {

// Long enough for three full rounds with their breaks, the loads and the lobby.
constexpr double kLongestMap = 600;

void BM_BotMatchWholeMap(benchmark::State& state) {
  const int bots = static_cast<int>(state.range(0));
  double simulated = 0, wall = 0, frames = 0;
  bool changed = false;
  for (auto _ : state) {
    hf::sim::SimConfig config;
    config.clients = bots;
    config.seed = 7;
    config.quiet = true;
    config.map = "Warehouse";
    config.durationSeconds = kLongestMap;
    std::ostringstream notes;
    hf::sim::Simulator sim(config, notes);
    hf::engine::App& first = sim.harness().app(0);
    bool onMap = false;
    auto start = std::chrono::steady_clock::now();
    while (sim.harness().now() < kLongestMap) {
      sim.Step();
      frames += bots;
      const std::string& scene = first.scene().name();
      if (scene == config.map) {
        onMap = true;
      } else if (onMap && scene != "LoadScreen" && scene != "Lobby") {
        changed = true;  // the next map is up: the whole map has been played
        break;
      }
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    wall += took;
    simulated += sim.harness().now();
    state.SetIterationTime(took);
  }
  state.counters["sim_s_per_wall_s"] = simulated / wall;
  state.counters["client_frames_per_s"] = frames / wall;
  state.counters["simulated_s"] = simulated / static_cast<double>(state.iterations());
  state.counters["peak_MB"] = static_cast<double>(hf::sim::PeakMemoryKb()) / 1024.0;
  if (!changed) state.SkipWithError("the map did not change within the run");
}
BENCHMARK(BM_BotMatchWholeMap)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
