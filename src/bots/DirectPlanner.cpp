/*
 * Answers without consulting map geometry, so a route is never refused.
 */
#include "bots/DirectPlanner.h"

namespace hf::bots {

bool DirectPlanner::FindPath(const engine::Vector3& from, const engine::Vector3& to,
                             std::vector<NavWaypoint>& out) const {
  // Old contents of out are replaced; equal ends still give two waypoints.
  out.assign({NavWaypoint{from, NavLinkKind::Walk}, NavWaypoint{to, NavLinkKind::Walk}});
  return true;
}

std::optional<engine::Vector3> DirectPlanner::Nearest(const engine::Vector3& point, float) const {
  return point;
}

std::optional<engine::Vector3> DirectPlanner::RandomPoint(std::mt19937& rng) const {
  // With no places, size() - 1 below would wrap to a huge index.
  if (places_.empty()) return std::nullopt;
  std::uniform_int_distribution<std::size_t> pick(0, places_.size() - 1);
  return places_[pick(rng)];
}

}  // namespace hf::bots
