// Phones stepped on several threads: a seeded run writes the same event log, byte for
// byte, whatever the number of threads, both for a scripted fight and for the default
// flow on a lossy, jittery network (whose every random draw must stay in order), and for
// a refereed map played to its end, the referee's record of it included.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "ExampleRuns.h"
#include "ShortRoundAssets.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

struct ThreadsCase {
  const char* name;
  SimConfig config;
  // Event types the run must contain, so that the comparison covers them.
  std::vector<std::string> mustHave;
};
// Test listings show the case's name, not its bytes.
void PrintTo(const ThreadsCase& c, std::ostream* out) { *out << c.name; }

SimConfig DefaultFlow() {
  SimConfig c;
  c.clients = 8;  // one thread per phone at the most threads below
  c.durationSeconds = 12;
  c.seed = 11;
  c.quiet = true;
  c.latencyMs = 30;
  c.jitterMs = 20;
  c.loss = 0.1;
  return c;
}

// A refereed room on short rounds, played to the end of its first map, so that the
// referee's log holds its rounds, its first infections and its scoreboard.
SimConfig RefereedMap() {
  static const ShortRoundAssets assets(R"("roundTime": 12, "timeToStartInfection": 4, "rounds": 2,)");
  SimConfig c = DefaultFlow();
  c.assetsDir = assets.path();
  c.wholeMap = true;
  c.durationSeconds = 120;
  return c;
}

std::string LogOf(SimConfig config, int threads) {
  config.threads = threads;
  std::ostringstream log, notes;
  Simulator sim(config, notes, &log);
  sim.Run();
  return log.str();
}

class ThreadsSimTest : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsSimTest, EveryThreadCountWritesTheSameLog) {
  const ThreadsCase& c = GetParam();
  const std::string one = LogOf(c.config, 1);
  for (const std::string& type : c.mustHave) {
    EXPECT_FALSE(Lines(one, type).empty()) << "the run has no '" << type << "' lines";
  }
  for (int threads : {2, 8}) {
    const std::string many = LogOf(c.config, threads);
    if (one == many) continue;
    // Name the first line that differs, which is what a reader needs to find the cause.
    std::istringstream a(one), b(many);
    std::string la, lb;
    int line = 1;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
    ADD_FAILURE() << threads << " threads differ from 1 at line " << line << ":\n  1: " << la
                  << "\n  " << threads << ": " << lb;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ThreadsSimTest,
    ::testing::Values(ThreadsCase{"fight",
                                  ExampleConfig("fight.json", 3, 20),
                                  {"rpc_send", "rpc_recv", "shot", "hit", "sound", "hud", "prop"}},
                      ThreadsCase{"defaultFlowOnALossyNetwork",
                                  DefaultFlow(),
                                  {"scene", "prop", "rpc_recv", "log"}},
                      ThreadsCase{"refereedMapOnALossyNetwork", RefereedMap(), {"scoreboard", "rpc_send", "prop"}}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace hf::sim
