// Route planning for a map without a navigation mesh: a straight line to the goal, and
// places to go drawn from a fixed list (a map's spawn points). A bot steering by it still
// frees itself from walls by jumping, strafing and choosing another goal.
#pragma once

#include <vector>

#include "bots/nav/PathPlanner.h"

namespace hf::bots {

class DirectPlanner final : public PathPlanner {
 public:
  explicit DirectPlanner(std::vector<engine::Vector3> places) : places_(std::move(places)) {}

  bool FindPath(const engine::Vector3& from, const engine::Vector3& to,
                std::vector<NavWaypoint>& out) const override;
  std::optional<engine::Vector3> Nearest(const engine::Vector3& point,
                                         float reach = 4.0f) const override;
  std::optional<engine::Vector3> RandomPoint(std::mt19937& rng) const override;

 private:
  std::vector<engine::Vector3> places_;
};

}  // namespace hf::bots
