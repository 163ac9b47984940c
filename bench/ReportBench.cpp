// The match report: reading the event log of a whole map (ten players, three rounds of
// 150 s, a pose line of each every quarter second), drawing one round's pictures, and
// the whole report (pages, pictures, replay data, JSON) of a 30-phone whole map, and the
// replay page's cost of a frame with 30 players in headless Chromium.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "report/MapOutline.h"
#include "report/MatchLog.h"
#include "report/MatchReport.h"
#include "report/RoundPictures.h"

namespace {

using nlohmann::json;

// One event line of the player numbered `p` from 0.
void WriteLine(std::ostringstream& out, double t, int p, const char* type, json fields) {
  json e = {{"t", t},
            {"app", "Player" + std::to_string(p + 1)},
            {"nick", "Player" + std::to_string(p + 1)},
            {"type", type}};
  e.update(fields);
  out << e.dump() << '\n';
}

// Players walk circles around the middle of the map; one turns zombie a round.
std::string WholeMapLog(int players, int rounds, double roundSeconds) {
  std::ostringstream out;
  auto line = [&](double t, int p, const char* type, json fields) {
    WriteLine(out, t, p, type, std::move(fields));
  };
  for (int p = 0; p < players; ++p) line(1, p, "scene", {{"name", "Warehouse"}});
  double t0 = 2;
  for (int r = 1; r <= rounds; ++r) {
    line(t0, 0, "prop", {{"scope", "room"}, {"key", "RoundKey"}, {"value", r}});
    for (double s = 0.25; s <= roundSeconds; s += 0.25) {
      for (int p = 0; p < players; ++p) {
        const double a = s * 0.2 + p;
        const bool zombie = p == r && s > 20;
        line(t0 + s, p, "pose",
             {{"pos", {10 * std::cos(a), 1.08, 10 * std::sin(a)}},
              {"yaw", 90.0},
              {"side", zombie ? "zombie" : "human"}});
      }
    }
    line(t0 + roundSeconds, 0, "rpc_send",
         {{"method", "RoundIsOver"}, {"target", "all"}, {"view", 1}, {"args", json::array()}});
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

// A 30-phone whole map as the simulator writes it: three rounds of 40 s (thirty players
// infect one another fast), and per player and quarter second a pose, twenty sounds,
// four replayed shots of others and a HUD text; a shot every second, a hit every third
// shot, an infection every few seconds. About 450,000 lines, as a real run gives.
std::string PhoneMatchLog(int players) {
  std::ostringstream out;
  auto line = [&](double t, int p, const char* type, json fields) {
    WriteLine(out, t, p, type, std::move(fields));
  };
  auto nick = [](int p) { return "Player" + std::to_string(p + 1); };
  for (int p = 0; p < players; ++p) line(1, p, "scene", {{"name", "Outpost"}});
  line(1.5, 0, "prop", {{"scope", "room"}, {"key", "GameMode"}, {"value", "Infection"}});
  double t0 = 2;
  constexpr double kRound = 40;
  for (int r = 1; r <= 3; ++r) {
    line(t0, 0, "prop", {{"scope", "room"}, {"key", "RoundKey"}, {"value", r}});
    for (double s = 0.25; s <= kRound; s += 0.25) {
      const int zombies = s < 10 ? 0 : 1 + static_cast<int>((s - 10) / 2);
      for (int p = 0; p < players; ++p) {
        const double a = s * 0.2 + p;
        const double t = t0 + s;
        line(t, p, "pose",
             {{"pos", {20 * std::cos(a), 1.08, 20 * std::sin(a)}},
              {"yaw", std::fmod(a * 57.3, 360.0)},
              {"side", p < zombies ? "zombie" : "human"}});
        for (int k = 0; k < 20; ++k)
          line(t, p, "sound", {{"clip", "StepConcrete3"}, {"source", "Footsteps"}});
        for (int k = 0; k < 4; ++k)
          line(t, p, "replay_shot",
               {{"shooter", nick((p + k + 1) % players)}, {"weapon", "Ak47"}, {"struck", nullptr}});
        line(t, p, "hud", {{"widget", "timer"}, {"text", std::to_string(static_cast<int>(s))}});
        if (std::fmod(s, 1.0) == 0 && p >= zombies) {
          line(t, p, "shot", {{"shooter", nick(p)}, {"weapon", "Ak47"}, {"pellets", 1}});
          if (static_cast<int>(s) % 3 == 0)
            line(t, p, "hit",
                 {{"shooter", nick(p)},
                  {"weapon", "Ak47"},
                  {"victim", nick(0)},
                  {"hitbox", "Torso"},
                  {"damage", 36.0},
                  {"impact", 10.0}});
        }
      }
      if (s >= 10 && std::fmod(s - 10, 2.0) == 0 && zombies < players) {
        const std::string by = zombies == 1 ? "Infection" : nick(zombies - 2);
        for (int p = 0; p < players; ++p)
          line(t0 + s, p, "killfeed", {{"killer", by}, {"killed", nick(zombies - 1)}});
      }
    }
    line(t0 + kRound, 0, "rpc_send",
         {{"method", "RoundIsOver"}, {"target", "all"}, {"view", 1}, {"args", json::array()}});
    t0 += kRound + 5;
  }
  line(t0, 0, "scene", {{"name", "Warehouse"}});
  line(t0, 0, "prop", {{"scope", "room"}, {"key", "RoundKey"}, {"value", 1}});
  return out.str();
}

// Everything hordefall-report writes for a 30-phone whole map, from its log on disk.
void BM_WriteWholeMapReport30(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hf-report-bench-30-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string log = PhoneMatchLog(30);
  { std::ofstream(dir / "match.jsonl", std::ios::binary) << log; }
  hf::report::ReportOptions options{dir / "match.jsonl", dir / "report", HF_BENCH_GAME_ASSETS_DIR,
                                    true};
  for (auto _ : state) {
    hf::report::ReportResult r = hf::report::WriteMatchReport(options);
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      break;
    }
  }
  state.counters["log_MB"] = static_cast<double>(log.size()) / 1e6;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteWholeMapReport30)->Unit(benchmark::kMillisecond)->Iterations(3);

// The replay page's cost of one frame with 30 players (dots, facing marks, shots, names,
// flashes), drawn by headless Chromium across a round of the 30-phone log: the page's
// own "#bench" measure. 30 frames a second need it well under 33 ms.
void BM_ReplayFrame30(benchmark::State& state) {
  constexpr const char* kChromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(kChromium)) {
    state.SkipWithError("chromium is not installed (scripts/setup)");
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("hf-report-bench-replay-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "match.jsonl", std::ios::binary) << PhoneMatchLog(30); }
  hf::report::ReportResult r = hf::report::WriteMatchReport(
      {dir / "match.jsonl", dir / "report", HF_BENCH_GAME_ASSETS_DIR, false});
  double frameMs = 0;
  for (auto _ : state) {
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      break;
    }
    std::string command = std::string(kChromium) +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --virtual-time-budget=1000"
                          " --dump-dom --user-data-dir='" +
                          (dir / "profile").string() + "'" +
                          (::geteuid() == 0 ? " --no-sandbox" : "") + " 'file://" +
                          (dir / "report" / "replay.html").string() + "#bench=600' > '" +
                          (dir / "dom.html").string() + "' 2> /dev/null";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("chromium failed");
      break;
    }
    std::ifstream in(dir / "dom.html");
    const std::string dom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = dom.find("\"benchMs\":");
    if (at == std::string::npos) {
      state.SkipWithError("the page told no frame cost");
      break;
    }
    frameMs = std::stod(dom.substr(at + 10));
  }
  state.counters["frame_ms"] = frameMs;
  state.counters["frames_per_s_bound"] = frameMs > 0 ? 1000 / frameMs : 0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReplayFrame30)->Unit(benchmark::kMillisecond)->Iterations(1);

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
