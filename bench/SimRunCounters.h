// Counters of one whole simulator run, shared by the simulator benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include "sim/SimConfig.h"
#include "sim/Simulator.h"

namespace hf::bench {

// sim_s_per_wall_s (simulated seconds per wall second), client_frames_per_s (phone frames
// per wall second, every phone together) and peak_MB (the process's peak resident memory
// so far: runs go from small to large, so it is the run's own unless a smaller run used
// more).
inline void CountRun(benchmark::State& state, const sim::SimConfig& config, const sim::RunResult& result) {
  const double rate = result.wallSeconds > 0 ? result.simulatedSeconds / result.wallSeconds : 0;
  state.counters["sim_s_per_wall_s"] = rate;
  state.counters["client_frames_per_s"] = rate * config.frameRate * config.clients;
  state.counters["peak_MB"] = static_cast<double>(result.peakMemoryKb) / 1024.0;
}

}  // namespace hf::bench
