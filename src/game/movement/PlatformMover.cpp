/*
 * Steps the object towards waypoints[target_] each physics step and picks the next index on
 * arrival, with direction_ as +1 or -1. Start puts it on the first point; with fewer than two
 * points it stays where it is.
 */
#include "game/movement/PlatformMover.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"

namespace hf {

void PlatformMover::Start() {
  if (waypoints.size() < 2) return;
  transform().SetPosition(waypoints[0]);
  target_ = 1;
  direction_ = 1;
  waitLeft_ = pause;
}

void PlatformMover::FixedUpdate() {
  if (waypoints.size() < 2) return;
  float dt = app().clock().deltaTime();
  // The pause is spent in whole steps: the platform moves again in the step after waitLeft_ has
  // reached zero or less.
  if (waitLeft_ > 0) {
    waitLeft_ -= dt;
    return;
  }
  engine::Vector3 here = transform().position();
  engine::Vector3 next = engine::math::MoveTowards(here, waypoints[target_], speed * dt);
  transform().SetPosition(next);
  if (engine::math::Distance(next, waypoints[target_]) > 1e-4f) return;
  bool atEnd =
      (direction_ > 0 && target_ + 1 == waypoints.size()) || (direction_ < 0 && target_ == 0);
  // With three points, arriving at index 2 flips direction_ to -1, so the next targets are 1 and
  // then 0, where it flips again. Flipping before the addition keeps the index in range.
  if (atEnd) {
    direction_ = -direction_;
    waitLeft_ = pause;
  }
  target_ = static_cast<std::size_t>(static_cast<int>(target_) + direction_);
}

std::string PlatformMover::Validate() {
  if (waypoints.size() < 2) return "a moving platform needs at least two waypoints";
  for (const engine::Vector3& p : waypoints) {
    if (!(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)))
      return "a waypoint is not a finite position";
  }
  if (!(std::isfinite(speed) && speed > 0)) return "speed must be above zero";
  if (!(std::isfinite(pause) && pause >= 0)) return "pause must not be negative";
  return {};
}

}  // namespace hf
