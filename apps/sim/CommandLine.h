// The simulator's command line: its options, their checks and their help text.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimConfig.h"

namespace hf::sim {

// Simulated seconds a --whole-map run may take when --duration does not say.
constexpr double kWholeMapDuration = 3600;

// Reads `args` (without the program name) into `config`. Returns an exit code when the
// program should stop now: 0 after --help, 2 for a usage error (told on `err`).
std::optional<int> ParseCommandLine(const std::vector<std::string>& args, SimConfig& config,
                                    std::ostream& out, std::ostream& err);

// The --threads default: every core of the machine.
int DefaultThreads();

// "host:port" with a port in 1..65535; false (with `error`) otherwise.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port,
                   std::string& error);

}  // namespace hf::sim
