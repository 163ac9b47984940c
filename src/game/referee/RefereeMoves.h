// What a referee lets through of the poses the players stream. Each write of a player's
// body position has to be one its movement could have made since the last write let
// through: walking, jumping, sliding, falling under gravity, climbing, swimming, riding
// a moving platform, or being pushed by the hits the referee passed, within a budget
// that absorbs a late write and the bunch that follows it. A jump anywhere else is a
// teleport, unless it lands on a spawn point of a player that died or respawned just then
// (a new round respawns everyone), or the room's host placed the player there itself.
//
// A write that is not let through is not read by the referee's copy, and the server holds
// the player's streams back from the room, showing everyone the last good write instead,
// until the player streams a pose its last good one could have reached. The first refusal
// counts as a violation, and the hold counts again each `countEveryS` it lasts.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/data/Value.h"
#include "engine/math/Types.h"
#include "game/referee/PlayerStreamSlots.h"

namespace hf::engine {
class App;
class GameObject;
}  // namespace hf::engine
namespace hf::net {
class NetworkView;
class RoomClient;
struct MessageInfo;
class Player;
}  // namespace hf::net

namespace hf {

class PlayerManager;

// The room a late or lost write leaves, measured on honest bots at up to 250 ms latency
// with jitter and loss (see the referee's tests).
struct MoveSlack {
  double budgetS = 0.6;        // the budget holds this long of the fastest movement
  float budgetM = 2.5f;        // and this far besides
  float spawnRadiusM = 3.0f;   // a spawn lands this near a spawn point
  double respawnWindowS = 2;   // before or after the respawn the room was told of
  double countEveryS = 0.5;    // a hold counts again each time this passes
};

// The fastest the movement of one player's template lets it go, units per second.
struct MoveLimits {
  float horizontal = 0, up = 0, gravity = 0;
  // What of the horizontal speed a weapon's factor scales (walking, air control).
  float walk = 0, others = 0;
};

// The worst figures of the writes let through: how deep into its budget a player went.
struct MoveFigures {
  float horizontalM = 0, upM = 0, downM = 0;
  float horizontalBudgetM = 0, upBudgetM = 0;  // the budgets they went into
  float pushShare = 0;  // the most of what the passed hits' pushes allowed that one write took
  std::uint64_t writes = 0, spawns = 0, refusals = 0;
};

class RefereeMoves {
 public:
  using Violation =
      std::function<void(const net::Player& player, const std::string& kind, const std::string& why)>;
  RefereeMoves(engine::App& app, net::RoomClient& client, Violation violation, MoveSlack slack = {});
  ~RefereeMoves();

  // Whether the referee's copy reads this write of a player's view.
  bool Screen(net::NetworkView& view, const engine::ValueArray& values, const net::MessageInfo& info);
  // The host of the room placed `nickname`'s player itself (a scripted placing): its next
  // jump, within the respawn window, is no teleport.
  void AllowPlacing(const std::string& nickname);
  // A hit the referee passed pushes its victim (where the mode pushes at all).
  void HitPassed(const PlayerManager& victim, float impact);
  // Once a referee frame: spawns still waiting for their respawn, holds that go on.
  void Update();

  const MoveFigures& figures() const { return figures_; }
  const MoveSlack& slack() const { return slack_; }

 private:
  struct Track {
    engine::Ref<engine::GameObject> object;
    PlayerStreamSlots slots;
    MoveLimits limits;
    bool placed = false;
    engine::Vector3 good{0.0f};  // the last pose let through
    double refillT = 0;
    float horizontal = 0, up = 0, down = 0;  // what is left of the budget, units
    float downDepth = 0;                     // the fall budget's depth at the last refill
    float push = 0;                          // of pushes still to come, units
    double pushT = 0;                        // when the last push came
    std::deque<std::pair<double, float>> heights;  // recent heights let through
    double respawnT = -1e9, placedT = -1e9;
    std::optional<engine::Vector3> spawn;  // a jump to a spawn point waiting for its respawn
    double spawnSince = 0;
    bool held = false;
    double nextCountT = 0;
    std::string why;
  };
  struct Step {
    bool fits = false;
    float horizontal = 0, up = 0, down = 0, push = 0;  // the budget after it
    float pushUsed = 0;
    std::string why;
  };

  Track* TrackOf(net::NetworkView& view, PlayerManager& player);
  void Refill(Track& t, double now, float y);
  Step Try(const Track& t, const engine::Vector3& from, const engine::Vector3& to) const;
  void Accept(Track& t, PlayerManager& player, const engine::Vector3& at, double now, const Step* step);
  bool Refuse(Track& t, PlayerManager& player, const std::string& why, double now);
  bool NearSpawnPoint(const engine::Vector3& at) const;
  bool SpawnAllowed(const Track& t, const PlayerManager& player, double now) const;
  float HighestRecent(const Track& t) const;
  MoveLimits LimitsOf(PlayerManager& player);
  // The fastest across for the player's side now.
  void SetSide(Track& t, const PlayerManager& player);

  engine::App& app_;
  net::RoomClient& client_;
  Violation violation_;
  MoveSlack slack_;
  std::map<std::int32_t, Track> tracks_;  // by view id
  std::shared_ptr<RefereeMoves*> self_;  // for the respawn handlers on the players' copies
  int round_ = -1;
  std::string platformScene_;
  float platformSpeed_ = 0;
  MoveFigures figures_;
};

}  // namespace hf
