// The match report: reading the event log of a whole map (ten players, three rounds of
// 150 s, a pose line of each every quarter second), and drawing one round's pictures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "report/MapOutline.h"
#include "report/MatchLog.h"
#include "report/RoundPictures.h"

namespace {

using nlohmann::json;

// Players walk circles around the middle of the map; one turns zombie a round.
std::string WholeMapLog(int players, int rounds, double roundSeconds) {
  // Each event becomes one JSON object on its own line. The player index p counts from 0, while
  // the names written count from 1.
  std::ostringstream out;
  auto line = [&](double t, int p, const char* type, json fields) {
    json e = {{"t", t},
              {"app", "Player" + std::to_string(p + 1)},
              {"nick", "Player" + std::to_string(p + 1)},
              {"type", type}};
    // Merges in the event's own fields; a field named like one of the four above would replace it.
    e.update(fields);
    out << e.dump() << '\n';
  };
  for (int p = 0; p < players; ++p) line(1, p, "scene", {{"name", "Warehouse"}});
  double t0 = 2;
  for (int r = 1; r <= rounds; ++r) {
    line(t0, 0, "prop", {{"scope", "room"}, {"key", "RoundKey"}, {"value", r}});
    // A step of 0.25 is exact in binary, so s lands on roundSeconds: 150 s gives 600 steps, and
    // ten players give 6000 pose lines a round.
    for (double s = 0.25; s <= roundSeconds; s += 0.25) {
      for (int p = 0; p < players; ++p) {
        const double a = s * 0.2 + p;
        // Round r turns the player with index r, so round 1 turns "Player2", from s = 20.25 on.
        // This needs rounds to be below players.
        const bool zombie = p == r && s > 20;
        line(t0 + s, p, "pose",
             {{"pos", {10 * std::cos(a), 1.08, 10 * std::sin(a)}},
              {"yaw", 90.0},
              {"side", zombie ? "zombie" : "human"}});
      }
    }
    line(t0 + roundSeconds, 0, "rpc_send",
         {{"method", "RoundIsOver"}, {"target", "all"}, {"view", 1}, {"args", json::array()}});
    // Leaves 5 s between rounds: with 150 s rounds the first starts at 2 and the second at 157, so
    // times never run backwards.
    t0 += roundSeconds + 5;
  }
  return out.str();
}

void BM_ReadWholeMapLog(benchmark::State& state) {
  const std::string log = WholeMapLog(10, 3, 150);
  std::size_t lines = 0;
  for (auto _ : state) {
    // Reading uses up the stream, so each pass needs a new one; copying the log into it is part of
    // the measured time.
    std::istringstream in(log);
    hf::report::MatchLog m = hf::report::ReadMatchLog(in);
    lines = static_cast<std::size_t>(m.lines);
    benchmark::DoNotOptimize(m.rounds.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  // The count is for one pass, so this flag multiplies it by the iterations before dividing by the
  // time.
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadWholeMapLog)->Unit(benchmark::kMillisecond);

// One round's map picture and timeline, each as PNG and SVG, ten paths of 600 points.
void BM_DrawRound(benchmark::State& state) {
  const std::string log = WholeMapLog(10, 1, 150);
  std::istringstream in(log);
  hf::report::MatchLog m = hf::report::ReadMatchLog(in);
  std::string error;
  hf::report::MapOutline map =
      hf::report::LoadMapOutline(HF_BENCH_GAME_ASSETS_DIR, "Warehouse", error);
  // The process id keeps two runs at the same time out of each other's directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hf-report-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    if (!hf::report::DrawRoundMap(m.rounds.at(0), map, dir / "map", error) ||
        !hf::report::DrawRoundTimeline(m.rounds.at(0), dir / "timeline", error)) {
      state.SkipWithError(error.c_str());
      // Leaves by break, not return, so that the directory is still removed below.
      break;
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DrawRound)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the font caches are released after the last
// benchmark has drawn.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  hf::report::ReleaseFontCaches();
  return 0;
}
