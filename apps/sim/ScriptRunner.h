// Plays a script against the simulated phones: after each frame, every client's next
// step runs once its time has come and the phone can do it. Steps that cannot be done
// within kStepPatienceSeconds, or that fail, are reported on `notes` and skipped.
#pragma once

#include <deque>
#include <iosfwd>
#include <string>
#include <vector>

#include "sim/SimScript.h"

namespace hf::net {
class SimHarness;
}

namespace hf::sim {

class ScriptRunner {
 public:
  ScriptRunner(net::SimHarness& sim, const Script& script, std::ostream& notes);

  // Call after each frame.
  void Update();
  // Steps done, skipped, and still to come.
  int done() const { return done_; }
  int failed() const { return failed_; }
  std::size_t pending() const;

 private:
  enum class Outcome { Done, Wait, Failed };
  struct Result {
    Outcome outcome;
    std::string why;
  };
  Result Run(const ScriptStep& step);
  Result Menu(const ScriptStep& step);

  net::SimHarness& sim_;
  std::ostream& notes_;
  std::vector<std::deque<ScriptStep>> queues_;  // per client, in time order
  int done_ = 0, failed_ = 0;
  bool radioNoted_ = false;
};

}  // namespace hf::sim
