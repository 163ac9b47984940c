// Whole-map runs of the simulator: N idle phones in one room on one map for 60 simulated
// seconds (start, login and loading the map included), stepped on one thread and on
// every core. One iteration is one whole run, as `hordefall-sim --seed 7 --clients N
// --duration 60 --quiet --threads T` makes it.
//
// Counters: sim_s_per_wall_s (simulated seconds per wall second), client_frames_per_s
// (phone frames per wall second), peak_MB (the process's peak resident memory so far:
// runs go from small to large, so it is the run's own unless a smaller run used more).
#include <benchmark/benchmark.h>

#include <sstream>
#include <thread>

#include "sim/Simulator.h"

namespace {

void BM_WholeMapIdle(benchmark::State& state) {
  const int phones = static_cast<int>(state.range(0));
  int threads = static_cast<int>(state.range(1));
  if (threads == 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  hf::sim::RunResult result;
  for (auto _ : state) {
    hf::sim::SimConfig config;
    config.clients = phones;
    config.durationSeconds = 60;
    config.seed = 7;
    config.quiet = true;
    config.threads = threads;
    std::ostringstream notes;
    hf::sim::Simulator sim(config, notes);
    result = sim.Run();
    if (!notes.str().empty()) state.SkipWithError(notes.str().c_str());
  }
  const double rate = result.wallSeconds > 0 ? result.simulatedSeconds / result.wallSeconds : 0;
  state.counters["threads"] = threads;
  state.counters["sim_s_per_wall_s"] = rate;
  state.counters["client_frames_per_s"] = rate * 50.0 * phones;
  state.counters["peak_MB"] = static_cast<double>(result.peakMemoryKb) / 1024.0;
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
