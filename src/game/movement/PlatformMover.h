// Moves its object along a path of world positions and back again, at a steady speed
// with a pause at each end. Put on a platform tagged "Platform": players standing on it
// are parented to it by their movement controller and ride along.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf {

class PlatformMover : public engine::Component {
 public:
  std::vector<engine::Vector3> waypoints;  // world positions, at least two
  float speed = 2;                         // units per second
  float pause = 1;                         // seconds at each end of the path

  void Start() override;
  void FixedUpdate() override;

  std::string Validate();

 private:
  std::size_t target_ = 1;
  int direction_ = 1;
  float waitLeft_ = 0;
};

}  // namespace hf
