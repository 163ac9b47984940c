// One simulator run: an embedded room server (or an external one) and N phones, each
// a device with its own settings store in a scratch folder, each starting at the load
// screen, driven by a script or by the default flow, recorded into the event log, and
// stepped on the virtual clock as fast as the machine allows (or paced to the wall
// clock).
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/EventLog.h"
#include "sim/GameCatalog.h"
#include "sim/MapWatch.h"
#include "sim/RoundLog.h"
#include "sim/SimConfig.h"
#include "sim/SimScript.h"

namespace hf {
class RefereeResults;
}
namespace hf::engine {
class App;
}
namespace hf::net {
class SimHarness;
}
namespace hf::services {
class BackendHost;
}
namespace hf::bots {
class Bot;
}

namespace hf::sim {

class AppRecorder;
class MatchLogs;
class DefaultFlow;
class LiveView;
class ScratchDir;
class ScriptRunner;

// A configuration that does not fit the game's data (an unknown mode or map).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct RunResult {
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  long peakMemoryKb = 0;
  std::size_t events = 0;
  bool interrupted = false;
  // A whole-map run: whether the first map was over before the duration ran out.
  bool mapOver = false;
  // Room-network payload per phone, averaged over the phones and the run.
  double bytesSentPerClientPerSecond = 0;
  double bytesReceivedPerClientPerSecond = 0;
  // How far the remote copies stood from their owners (cm): median and 99th percentile;
  // none sampled when no phone saw another's player.
  bool copiesSampled = false;
  double copyErrorMedianCm = 0, copyErrorP99Cm = 0;
};

class Simulator {
 public:
  // Checks the configuration and the script against the run and the game's data first:
  // UsageError or ScriptError before anything runs. std::runtime_error when the run
  // cannot start (no server socket, no scratch folder, an unwritable event log).
  // `eventsOut`, when given, receives the event log instead of the --events file.
  explicit Simulator(SimConfig config, std::ostream& notes, std::ostream* eventsOut = nullptr);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Runs for the configured duration, or until `stop` turns true; a whole-map run also
  // ends when the room's first map is over. Each round's line goes to `progress` as the
  // round ends (into the live view while there is one).
  RunResult Run(const std::atomic<bool>* stop = nullptr, std::ostream* progress = nullptr);
  // One frame of every phone, then what watches and drives them.
  void Step();

  net::SimHarness& harness() { return *harness_; }
  EventLog& events() { return events_; }
  // The default flow's room: its mode and map (empty with a script).
  const std::string& mode() const { return mode_; }
  const std::string& map() const { return map_; }
  // A whole-map run's watch of the first map and its scoreboard; null otherwise.
  const MapWatch* mapWatch() const { return watch_.get(); }
  // Where the phones are at the end, for the summary.
  std::string Describe();
  // Runs after each frame of each phone, after its bot, on the phone's thread (tests
  // play a modified phone with it).
  void SetAfterPhoneFrame(std::function<void(int phone)> hook) { afterPhoneFrame_ = std::move(hook); }
  // What posts the referees' results (null without a shared key).
  RefereeResults* results() { return results_.get(); }
  // The referees running now, one per room.
  std::vector<engine::App*> Referees() const;

 private:
  void ChooseRoom();
  void CreateBots();

  SimConfig config_;
  std::ostream& notes_;
  GameCatalog catalog_;
  std::vector<std::string> labels_;
  Script script_;
  bool scripted_ = false;
  std::string mode_, map_;
  std::unique_ptr<ScratchDir> scratch_;
  std::unique_ptr<services::BackendHost> backend_;  // the embedded one; outlives the phones
  std::unique_ptr<RefereeResults> results_;          // outlives the referees
  EventLog events_;
  std::unique_ptr<RoundLog> rounds_;
  std::unique_ptr<net::SimHarness> harness_;
  std::vector<std::unique_ptr<AppRecorder>> recorders_;
  std::map<const engine::App*, std::unique_ptr<AppRecorder>> refereeRecorders_;  // per room
  std::unique_ptr<MatchLogs> matchLogs_;  // goes after the harness, whose referees it records
  std::unique_ptr<ScriptRunner> runner_;
  std::unique_ptr<DefaultFlow> flow_;
  std::unique_ptr<MapWatch> watch_;
  std::vector<std::unique_ptr<bots::Bot>> bots_;  // in App order
  std::vector<std::string> botProblems_;          // the last one told, per bot
  std::vector<bots::Bot*> botOf_;                 // per App: its bot, or null
  std::function<void(int phone)> afterPhoneFrame_;
};

// "60.0 s simulated in 2.41 s wall (24.9 simulated s per wall s), peak memory 181.2 MB, ..."
std::string Summary(const RunResult& result, int clients);
// The process's peak resident memory so far, in kilobytes.
long PeakMemoryKb();

}  // namespace hf::sim
