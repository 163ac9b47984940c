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
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/core/PlayerType.h"
#include "game/referee/RefereeViolation.h"
#include "game/weapons/HitLimits.h"

namespace hf::engine {
class App;
}
namespace hf::net {
class Player;
class RoomClient;
struct JudgedCall;
class Player;
}

namespace hf {

class PlayerManager;

// The remote calls the server holds for the referee.
std::vector<std::string> RefereeJudgedCalls();

// How many violations (refused calls and whatever else the referee finds) a player may
// commit within a window before the referee has the server remove it. Honest play
// commits none (the checks leave slack for latency and loss).
struct RefereeLimits {
  int violations = 5;
  double windowS = 10;
};

class RefereeJudge {
 public:
  RefereeJudge(engine::App& app, net::RoomClient& client, RefereeLimits limits = {})
      : app_(app), client_(client), limits_(limits) {}
  // Runs inside the referee's frame; a refusal is a warning line of its log and counts
  // against its sender.
  bool Judge(const net::JudgedCall& call);
  // Counts a violation of `kind` against `player` (a refused call, a move, health that
  // ignores its hits), raises OnRefereeViolation, and past the limits has the server
  // remove the player. Each check that finds one calls it.
  void CountViolation(const net::Player& player, std::string kind, RefereeFigures figures, std::string why);
  std::uint64_t refused() const { return refused_; }
  // Told of every call the referee passes on.
  std::function<void(const net::JudgedCall& call)> passed;

 private:
  // Why the call may not pass; empty when it may.
  std::string Check(const net::JudgedCall& call);
  std::string CheckPlayerDamage(const net::JudgedCall& call, PlayerManager& shooter, PlayerManager& victim);
  std::string CheckInfection(const net::JudgedCall& call, PlayerManager& zombie, PlayerManager& victim);
  // The most one ray of a weapon of that side carries (the strongest body part's factor
  // included), the same bound every receiver holds hits to; the most a shot does to
  // breakable scenery; and the side's longest reach.
  const HitLimits& LimitsFor(PlayerType side);
  float SceneryLimit();
  float MaxDistance(PlayerType side);

  // Notes the kind and figures of the refusal that Check() returns `why` for.
  std::string Refuse(std::string kind, RefereeFigures figures, std::string why);

  struct Refusal {
    std::string kind;
    RefereeFigures figures;
  } refusal_;  // of the call being judged

  engine::App& app_;
  net::RoomClient& client_;
  RefereeLimits limits_;
  std::map<std::string, std::deque<double>> violations_;  // by nickname: when, in network time
  std::map<std::string, double> removed_;  // by nickname: when, in network time
  std::map<PlayerType, HitLimits> hitLimits_;
  std::optional<float> sceneryLimit_;
  std::map<PlayerType, float> maxDistance_;
  std::uint64_t refused_ = 0;
};

}  // namespace hf
