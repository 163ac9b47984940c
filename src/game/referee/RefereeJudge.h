// What a referee lets through of the remote calls that change another player's state
// (the list is in docs/architecture.md). The server holds each such call until the
// referee passes it on to its targets, with its sender kept, or refuses it, and then it
// reaches nobody. Each call is checked against the referee's own copy of the room: the
// sender has a living player there, names itself as the attacker, is on a side whose
// hits do that (a zombie infects; only where the mode says so do its hands damage),
// deals no more than any weapon of its side can with the body part's factor, from
// within range, and, for a zombie's infecting hit, from within reach of its victim.
// The victim's own state (alive, already turned) stays its own client's to judge.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/core/PlayerType.h"

namespace hf::engine {
class App;
}
namespace hf::net {
struct JudgedCall;
}

namespace hf {

class PlayerManager;

// The remote calls the server holds for the referee.
std::vector<std::string> RefereeJudgedCalls();

class RefereeJudge {
 public:
  explicit RefereeJudge(engine::App& app) : app_(app) {}
  // Runs inside the referee's frame; a refusal is a warning line of its log.
  bool Judge(const net::JudgedCall& call);
  std::uint64_t refused() const { return refused_; }

 private:
  // Why the call may not pass; empty when it may.
  std::string Check(const net::JudgedCall& call);
  std::string CheckPlayerDamage(const net::JudgedCall& call, PlayerManager& shooter, PlayerManager& victim);
  std::string CheckInfection(const net::JudgedCall& call, PlayerManager& zombie, PlayerManager& victim);
  // The most one ray of a weapon of that side deals, and its longest reach.
  float MaxDamage(PlayerType side);
  float MaxDistance(PlayerType side);

  engine::App& app_;
  std::map<PlayerType, float> maxDamage_, maxDistance_;
  std::uint64_t refused_ = 0;
};

}  // namespace hf
