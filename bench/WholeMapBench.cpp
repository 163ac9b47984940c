// Whole-map runs of the simulator: N idle phones in one room on one map for 60 simulated
// seconds (start, login and loading the map included), stepped on one thread and on
// every core. One iteration is one whole run, as `hordefall-sim --seed 7 --clients N
// --duration 60 --quiet --bots 0 --threads T` makes it.
//
// Counters: threads, and those of `CountRun`.
#include <benchmark/benchmark.h>

#include <sstream>
#include <thread>

#include "SimRunCounters.h"
#include "sim/Simulator.h"

namespace {

void BM_WholeMapIdle(benchmark::State& state) {
  const int phones = static_cast<int>(state.range(0));
  int threads = static_cast<int>(state.range(1));
  if (threads == 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  hf::sim::SimConfig config;
  config.clients = phones;
  config.durationSeconds = 60;
  config.seed = 7;
  config.quiet = true;
  config.threads = threads;
  config.bots = 0;  // idle phones: without it every phone would be played by a bot
  hf::sim::RunResult result;
  for (auto _ : state) {
    std::ostringstream notes;
    hf::sim::Simulator sim(config, notes);
    result = sim.Run();
    if (!notes.str().empty()) state.SkipWithError(notes.str().c_str());
  }
  state.counters["threads"] = threads;
  hf::bench::CountRun(state, config, result);
}

// Threads 0: every core of the machine.
BENCHMARK(BM_WholeMapIdle)
    ->ArgNames({"phones", "threads"})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({30, 1})
    ->Args({30, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
