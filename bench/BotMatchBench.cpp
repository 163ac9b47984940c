// What a bot match costs: 10 and 30 bots play one whole map of the first mode (every
// round, up to the change of map) on the embedded server and the loopback transport, on
// one thread, as `hordefall-sim --seed 7 --clients N --map Foundry --whole-map --quiet
// --threads 1` plays it. Counters: simulated_s (the map's length) and those of `CountRun`.
#include <benchmark/benchmark.h>

#include <sstream>

#include "SimRunCounters.h"
#include "sim/Simulator.h"

namespace {

// Long enough for three full rounds with their breaks, the loads and the lobby.
constexpr double kLongestMap = 600;

void BM_BotMatchWholeMap(benchmark::State& state) {
  hf::sim::SimConfig config;
  config.clients = static_cast<int>(state.range(0));
  config.seed = 7;
  config.quiet = true;
  config.map = "Foundry";
  config.wholeMap = true;
  config.durationSeconds = kLongestMap;
  hf::sim::RunResult result;
  for (auto _ : state) {
    std::ostringstream notes;
    hf::sim::Simulator sim(config, notes);
    result = sim.Run();
    state.SetIterationTime(result.wallSeconds);
    if (!result.mapOver) {
      state.SkipWithError("the map did not change within the run");
      return;
    }
  }
  state.counters["simulated_s"] = result.simulatedSeconds;
  hf::bench::CountRun(state, config, result);
}
BENCHMARK(BM_BotMatchWholeMap)
    ->Arg(10)
    ->Arg(30)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
