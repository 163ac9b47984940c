// Whether each player's streamed health follows the hits the referee passed on to it. A
// victim's own client applies the damage and streams its health; one whose health has
// not come down by the damage of the hits it was sent within a second of each (while it
// lives, and short of a respawn or an infection raising it again) ignores them: a
// violation. Only hits its own client takes count: the mode's sides, and not those of a
// shooter that has died since (its death may reach the victim before its last hits, which
// the referee held, and the victim then rightly ignores them). A fall or a burn lowers
// the health further, which only helps. A victim found ignoring its hits counts again
// each second until its health shows them, or a new life starts.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/core/Object.h"
#include "engine/data/Value.h"

namespace hf::engine {
class App;
class GameObject;
}  // namespace hf::engine
namespace hf::net {
class NetworkView;
class RoomClient;
class Player;
}  // namespace hf::net

namespace hf {

class PlayerManager;

// The worst figures of honest health: the longest a hit took to show in the stream.
struct HealthFigures {
  double followS = 0;
  std::uint64_t hits = 0, followed = 0;
};

class RefereeHealthWatch {
 public:
  using Violation =
      std::function<void(const net::Player& player, const std::string& kind, const std::string& why)>;
  RefereeHealthWatch(net::RoomClient& client, Violation violation, double followS = 1.0)
      : client_(client), violation_(std::move(violation)), followS_(followS) {}

  void HitPassed(const PlayerManager& shooter, const PlayerManager& victim, float damage);
  // A write of a player's view that the referee's copy reads.
  void Streamed(net::NetworkView& view, const engine::ValueArray& values);
  // Once a referee frame: the hits whose second is up.
  void Update();

  const HealthFigures& figures() const { return figures_; }

 private:
  struct Hit {
    double passedT = 0;
    float damage = 0;
    engine::Ref<PlayerManager> shooter;
    bool followed = false;
  };
  struct Account {
    engine::Ref<engine::GameObject> object;
    std::optional<std::size_t> slot;
    std::optional<float> hp;  // as last streamed
    // Open from the first hit after the health was last seen to follow all of them.
    bool open = false;
    float startHp = 0, lowestHp = 0;
    std::deque<Hit> hits;
    // Found ignoring its hits: it counts again each second until its health shows them.
    bool ignoring = false;
    double nextCountT = 0;
  };

  Account* AccountOf(net::NetworkView& view);
  void Close(Account& a);

  net::RoomClient& client_;
  Violation violation_;
  double followS_;
  std::map<std::int32_t, Account> accounts_;  // by view id
  HealthFigures figures_;
};

}  // namespace hf
