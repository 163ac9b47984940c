// One thing a referee found a player doing that the rules do not allow: what kind of
// thing (a short word: "damage", "range", "reach", "side", "sender", ...), the figures
// it was judged by, and the line it told the log. Each one counts against the player.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/core/AppStatic.h"
#include "game/player/GameEvent.h"

namespace hf {

// Named figures in the order they were judged (what was sent, and the bound it broke).
using RefereeFigures = std::vector<std::pair<std::string, double>>;

struct RefereeViolation {
  double t = 0;  // network time
  std::string player;  // nickname
  std::string kind;
  RefereeFigures figures;
  std::string why;
};

// Raised on a referee's App for every violation it counts, in its frame.
inline engine::AppStatic<GameEvent<const RefereeViolation&>> OnRefereeViolation;

}  // namespace hf
