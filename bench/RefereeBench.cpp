// What a referee costs: a refereed room of 10 bots, everyone moving and firing, for a
// minute of the match on the embedded server and the loopback transport; and how much
// later a hit reaches its victim for going through the referee.
//
// BM_RefereedRoomServer/0|1 (referee off, on): server_ms_per_s is the wall time the
// server took (its passes, the referee's frames in them) per simulated second, so
// core_pct is the share of one core one room takes and rooms_per_core its inverse.
// BM_HitDelayThroughReferee: the simulated time from a shooter's TakeDamage to its
// arrival on the victim's phone, p50 and p99, with the referee off and on, and the extra
// p99 the referee adds (its frames are 20 ms apart).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace {

using Json = nlohmann::json;

constexpr double kMatchSeconds = 70;  // the first infection comes 20 s in

hf::sim::SimConfig RoomConfig(bool referee) {
  hf::sim::SimConfig config = {};
  config.clients = 10;
  config.seed = 4;
  config.quiet = true;
  config.durationSeconds = kMatchSeconds;
  config.threads = 1;
  config.referee = referee;
  return config;
}

void BM_RefereedRoomServer(benchmark::State& state) {
  const hf::sim::SimConfig config = RoomConfig(state.range(0) != 0);
  double serverSeconds = 0, simulated = 0;
  for (auto _ : state) {
    std::ostringstream notes;
    hf::sim::Simulator sim(config, notes);
    hf::sim::RunResult result = sim.Run();
    serverSeconds = sim.harness().serverSeconds();
    simulated = result.simulatedSeconds;
    state.SetIterationTime(serverSeconds);
  }
  state.counters["server_ms_per_s"] = serverSeconds / simulated * 1e3;
  state.counters["core_pct"] = serverSeconds / simulated * 100;
  state.counters["rooms_per_core"] = simulated / serverSeconds;
}
BENCHMARK(BM_RefereedRoomServer)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Each hit's delay in simulated ms: a shooter's TakeDamage to a player, matched in order
// to the victim's receipt of it from that shooter.
std::vector<double> HitDelays(const std::string& events) {
  std::map<std::pair<std::string, std::string>, std::deque<double>> sent;  // (shooter, victim)
  std::vector<double> delays;
  std::istringstream in(events);
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"TakeDamage\"") == std::string::npos) continue;
    const Json e = Json::parse(line);
    if (e["app"] == "referee" || !e.contains("nick")) continue;
    if (e["type"] == "rpc_send" && e["target"].is_string() && e["target"] != "master") {
      sent[{e["nick"].get<std::string>(), e["target"].get<std::string>()}].push_back(e["t"].get<double>());
    } else if (e["type"] == "rpc_recv" && e["sender"].is_string()) {
      auto& queue = sent[{e["sender"].get<std::string>(), e["nick"].get<std::string>()}];
      if (queue.empty()) continue;
      delays.push_back((e["t"].get<double>() - queue.front()) * 1e3);
      queue.pop_front();
    }
  }
  return delays;
}

void BM_HitDelayThroughReferee(benchmark::State& state) {
  std::vector<double> off, on;
  for (auto _ : state) {
    for (bool referee : {false, true}) {
      std::ostringstream notes, log;
      hf::sim::Simulator sim(RoomConfig(referee), notes, &log);
      sim.Run();
      (referee ? on : off) = HitDelays(log.str());
    }
  }
  state.counters["hits"] = static_cast<double>(on.size());
  state.counters["off_p50_ms"] = Percentile(off, 0.5);
  state.counters["off_p99_ms"] = Percentile(off, 0.99);
  state.counters["on_p50_ms"] = Percentile(on, 0.5);
  state.counters["on_p99_ms"] = Percentile(on, 0.99);
  state.counters["extra_p99_ms"] = Percentile(on, 0.99) - Percentile(off, 0.99);
}
BENCHMARK(BM_HitDelayThroughReferee)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
