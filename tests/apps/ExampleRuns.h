// Runs of the simulator's example scripts in tests, and the lines of their event logs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimConfig.h"
#include "sim/Simulator.h"
#include "sim/ValueJson.h"

namespace hf::sim {

// A quiet, seeded run of the default flow with `clients` phones for `seconds`.
inline SimConfig QuietConfig(int clients, double seconds, std::uint64_t seed = 1) {
  SimConfig c;
  c.clients = clients;
  c.durationSeconds = seconds;
  c.seed = seed;
  c.quiet = true;
  return c;
}

// A quiet, seeded run of the example script `file` with `clients` phones for `seconds`.
inline SimConfig ExampleConfig(const std::string& file, int clients, double seconds, int seed = 1) {
  SimConfig c = QuietConfig(clients, seconds, static_cast<std::uint64_t>(seed));
  c.scriptFile = std::filesystem::path(HF_SIM_EXAMPLES_DIR) / file;
  // The examples play the master's part from a phone (the "Infection" pick), which only
  // a room without a referee lets a phone do.
  c.referee = false;
  return c;
}

// A finished run of `config`: its notes, its event log, and the simulator as it ended.
struct FinishedRun {
  explicit FinishedRun(const SimConfig& config) : sim(config, notes, &log) {
    sim.Run();
    events = log.str();
  }
  std::ostringstream log, notes;
  Simulator sim;
  std::string events;
};

// The lines of an event log (JSON Lines text) of one type, optionally of one App.
inline std::vector<Json> Lines(const std::string& text, const std::string& type,
                               const std::string& app = "") {
  std::vector<Json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    Json e = Json::parse(line);
    if (e["type"] == type && (app.empty() || e["app"] == app)) out.push_back(e);
  }
  return out;
}

}  // namespace hf::sim
