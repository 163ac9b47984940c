// Reading the on-screen joystick: a stick only reaches [-1, 1], so anything else (a
// broken driver, NaN, a huge value) reads as the stick at rest and moves nothing.
#pragma once

#include <cmath>
#include <string_view>

#include "engine/input/Input.h"

namespace hf {

inline float ReadJoystick(const engine::Input& input, std::string_view axis) {
  float value = input.GetAxis(axis);
  if (!std::isfinite(value) || std::fabs(value) > 1.0f) return 0.0f;
  return value;
}

}  // namespace hf
