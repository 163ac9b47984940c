// What a bot asks of the map it plays on: a walkable route from here to there, a place
// to go next, the walkable spot nearest to a point. The navigation mesh of a map answers
// these; tests may answer them with a simpler double.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "engine/math/Types.h"

namespace hf::bots {

// How a bot gets from the previous waypoint to this one.
enum class NavLinkKind : std::uint8_t {
  Walk,    // on the ground, possibly up a ramp or steps
  Swim,    // through water
  Ladder,  // up or down a ladder: the waypoint before is its foot or top, this one the other end
  Drop,    // off a ledge, down to this waypoint
};

// "walk", "swim", "ladder", "drop": for logs and test messages.
const char* NavLinkKindName(NavLinkKind kind);

struct NavWaypoint {
  engine::Vector3 position;
  NavLinkKind kind = NavLinkKind::Walk;
};

class PathPlanner {
 public:
  virtual ~PathPlanner() = default;

  // A route from `from` to `to` (both snapped to the nearest walkable spot), ending at the
  // reachable spot closest to `to`. False when `from` is nowhere near the walkable area.
  // The first waypoint is the snapped start; `out` is replaced.
  virtual bool FindPath(const engine::Vector3& from, const engine::Vector3& to,
                        std::vector<NavWaypoint>& out) const = 0;
  // The walkable spot nearest to `point` within `reach` metres, if there is one.
  virtual std::optional<engine::Vector3> Nearest(const engine::Vector3& point,
                                                 float reach = 4.0f) const = 0;
  // A walkable spot drawn with `rng` (so a seeded bot draws the same spots), spread over
  // the area by surface.
  virtual std::optional<engine::Vector3> RandomPoint(std::mt19937& rng) const = 0;
};

}  // namespace hf::bots
