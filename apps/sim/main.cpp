// hordefall-sim: the headless game. An embedded room server and N phone Apps in one
// process, driven by the default flow or a script, with a live terminal view and an
// event log. Exit codes: 0 done, 1 the run could not start, 2 a usage or script error,
// 3 a --whole-map run that reached --duration before the first map was over.
#include <signal.h>

#include <atomic>
#include <iostream>
#include <string>
#include <vector>

#include "sim/CommandLine.h"
#include "sim/Simulator.h"

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) {
  g_stop.store(true, std::memory_order_relaxed);
}

// Ctrl-C ends the run early but still writes the log's end and the summary.
void InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  hf::sim::SimConfig config;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto exit = hf::sim::ParseCommandLine(args, config, std::cout, std::cerr)) return *exit;

  try {
    hf::sim::Simulator simulator(config, std::cerr);
    InstallStopHandlers();
    hf::sim::RunResult result = simulator.Run(&g_stop, &std::cout);
    std::cout << simulator.Describe() << hf::sim::Summary(result, config.clients) << std::endl;
    if (const hf::sim::MapWatch* watch = simulator.mapWatch()) {
      if (result.mapOver) {
        std::cout << hf::sim::FormatScoreboard(watch->scoreboard(), "Final scoreboard")
                  << hf::sim::kKillsNote;
        return 0;
      }
      std::cout << hf::sim::FormatScoreboard(watch->scoreboard(),
                                             "Scoreboard when the run stopped")
                << hf::sim::kKillsNote;
      std::cerr << "hordefall-sim: the first map was not over when the run stopped"
                << (result.interrupted ? "" : " (--duration reached)") << "\n";
      return 3;
    }
    return 0;
  } catch (const hf::sim::ScriptError& e) {
    std::cerr << "hordefall-sim: " << e.what() << "\n";
    return 2;
  } catch (const hf::sim::UsageError& e) {
    std::cerr << "hordefall-sim: " << e.what() << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "hordefall-sim: " << e.what() << "\n";
    return 1;
  }
}
