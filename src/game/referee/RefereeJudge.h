// What a referee lets through of the remote calls that change another player's state
// (the list is in docs/architecture.md). The server holds each such call until the
// referee passes it on to its targets, with its sender kept, or refuses it, and then it
// reaches nobody. Each call is checked against the referee's own copy of the room,
// rewound to the moment the sender saw (by the round trip the server measured to it and
// the stream's interpolation delay): the sender has a living player there, names itself
// as the attacker, is on a side whose hits do that (a zombie infects; only where the mode
// says so do its hands damage), was seen holding a weapon whose damage with the body
// part's factor covers the hit, has rounds left in that weapon's clip, fires no faster
// than its fire rate, and its camera sees the victim's hit boxes past fixed scenery
// within the weapon's range; a zombie's infecting hit comes from within reach, a
// grenade from the thrower's own hands. The victim's own state (alive, already turned)
// stays its own client's to judge.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/math/Types.h"
#include "game/core/PlayerType.h"
#include "game/referee/PlayerTrack.h"
#include "game/referee/RefereeViolation.h"
#include "game/weapons/HitLimits.h"

namespace hf::engine {
class App;
}
namespace hf::net {
class Player;
class RoomClient;
struct JudgedCall;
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

// The worst of what the referee passed, against the figures its checks allow: how much
// of each slack honest play used. For tuning the slack and for tests that show it.
struct RefereeSlackUse {
  static constexpr double kNone = 1e9;  // nothing of that kind passed yet
  double claimM = 0;        // a shooter's own position in the call, off its rewound path
  double reachM = -kNone;        // an infecting zombie's distance past its hands' reach
  double rangeM = -kNone;       // a hit's distance past its weapon's range
  double burstS = -kNone;       // a shot's earliness against its weapon's fire rate
  int clipOver = -999;        // rounds used past a weapon's clip between reloads seen
  double throwM = -kNone;   // a grenade's start off the thrower's rewound camera
  std::uint64_t sightRetries = 0;  // hits whose first sight line was blocked
  std::uint64_t sightWidened = 0;  // and then every line from the span's poses too
  std::uint64_t judged = 0;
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
  // Told of every call the referee passes on.
  std::function<void(const net::JudgedCall& call)> passed;
  // Once per referee frame: what the copies' streams brought since the last.
  void Record();
  std::uint64_t refused() const { return refused_; }
  const RefereeSlackUse& slackUse() const { return slackUse_; }

 private:
  // Why the call may not pass; empty when it may.
  std::string Check(const net::JudgedCall& call);
  std::string CheckPlayerDamage(const net::JudgedCall& call, PlayerManager& shooter, PlayerManager& victim);
  std::string CheckInfection(const net::JudgedCall& call, PlayerManager& zombie, PlayerManager& victim);
  std::string CheckSceneryDamage(const net::JudgedCall& call, PlayerManager& shooter);
  std::string CheckThrow(const net::JudgedCall& call, PlayerManager& thrower);
  // The weapons it held at `firedAt` or since whose damage covers `damage` (with the
  // body parts' factors where `onBody`), newest first; none with `why` set when it was
  // seen holding weapons and none does.
  void WeaponsFor(PlayerTrack& track, PlayerType side, double firedAt, float damage, bool onBody,
                  std::array<const WeaponData*, PlayerTrack::kHeldKept>& out, std::size_t& count, std::string& why);
  // Whether this hit is a new shot the weapon's rate and clip allow, or a further pellet
  // of the last; `commit` books it; `strict` allows no burst.
  std::string CheckShot(PlayerTrack& track, const WeaponData& weapon, double at, bool commit, bool strict = false);
  // Whether the shooter, near `claimed` (its own place in the call, if any) when it fired,
  // could see one of the victim's hit boxes as the shooter's copy showed it, within the
  // longest range; `distance` is then the nearest such box. The poses around the rewound
  // moment are searched only while none within the shortest range is in sight.
  std::string CheckSight(PlayerTrack& shooter, PlayerTrack& victim, PlayerManager& victimPlayer,
                         const engine::Vector3* claimed, double firedAt, double callAt, float shortest,
                         float longest, float& distance);
  PlayerTrack& TrackOf(PlayerManager& player);
  const WeaponFigures& FiguresOfWeapon(const WeaponData& weapon);
  // When the sender fired, and when the poses it saw of others were taken, in network time.
  double FiredAt(const net::JudgedCall& call) const;
  double SeenAt(const net::JudgedCall& call) const;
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
  std::map<const WeaponData*, WeaponFigures> weaponFigures_;
  std::vector<float> hitFactors_;  // every body part's factor
  std::map<std::string, PlayerTrack> tracks_;  // by nickname
  double streamDelay_ = 0.1;  // how far behind its newest pose a copy is shown
  RefereeSlackUse slackUse_;
  double nextFiguresLogAt_ = 0;
  std::uint64_t refused_ = 0;
};

}  // namespace hf
