// One line for each round of the room as it ends, read off the event log: the map, the
// round, who won, how long it lasted, and the infections and kills in it. It follows the
// one room of the default flow (every round start and end that a master writes).
//
//   Outpost, round 1: zombies win after 46.4 s, 5 infections, 3 kills
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/EventLog.h"

namespace hf::sim {

struct RoundSummary {
  std::string map;
  int round = 0;
  bool humansWon = false;  // humans were left when the round ended
  double seconds = 0;
  int infections = 0;  // humans turned by a zombie's hit or as the round's first zombie
  int kills = 0;       // players who died by another player's hand
};

std::string FormatRound(const RoundSummary& round);

class RoundLog {
 public:
  explicit RoundLog(EventLog& events);
  ~RoundLog();
  RoundLog(const RoundLog&) = delete;
  RoundLog& operator=(const RoundLog&) = delete;

  // Every event of the run, in the log's order.
  void OnEvent(const Json& e);
  const std::vector<RoundSummary>& rounds() const { return rounds_; }
  // The lines of the rounds ended since the last call.
  std::vector<std::string> TakeNewLines();

 private:
  EventLog* events_;
  int listener_ = 0;
  std::vector<RoundSummary> rounds_;
  std::size_t told_ = 0;
  std::map<std::string, int> sides_;  // nickname -> its last written "PlayerType"
  std::string map_;
  int round_ = 0;
  double startedAt_ = -1;  // -1: no round running
  double endedAt_ = -1;
  int infections_ = 0, kills_ = 0;
};

}  // namespace hf::sim
