// Plays a script against the simulated phones: after each frame, every client's next
// step runs once its time has come and the phone can do it. Steps that cannot be done
// within kStepPatienceSeconds, or that fail, are reported on `notes` and skipped.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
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
  // Steps done, skipped, and still to come (held inputs not yet let go count as to come).
  int done() const { return done_; }
  int failed() const { return failed_; }
  std::size_t pending() const;
  // Told of each player a "place" step moved, by nickname, right after it moved it.
  std::function<void(const std::string& nickname)> placed;

 private:
  enum class Outcome { Done, Wait, Failed };
  struct Result {
    Outcome outcome;
    std::string why;
  };
  Result Run(const ScriptStep& step);
  Result Menu(const ScriptStep& step);
  Result Radio(const ScriptStep& step);
  Result Pick(const ScriptStep& step);
  Result TapSlot(const ScriptStep& step);
  Result Aim(const ScriptStep& step);
  // Inputs held "for" a time: let go when it is over; touch drags go on every frame until then.
  struct Hold {
    double until;
    int client;
    Action kind;
    std::string name;
    float dx, dy;
  };
  void UpdateHolds(double now);

  net::SimHarness& sim_;
  std::ostream& notes_;
  std::vector<std::deque<ScriptStep>> queues_;  // per client, in time order
  std::vector<Hold> holds_;
  int done_ = 0, failed_ = 0;
  std::map<int, bool> radioTapped_;  // per client: "Radio" tapped for the step in hand
};

}  // namespace hf::sim
