/*
 * Formats floats and vectors as short text, such as 0.5 or (1, 2, 3).
 */
#include "physics/detail/Describe.h"

#include <fmt/format.h>

namespace hf::physics::detail {

std::string Describe(float v) {
  return fmt::format("{:g}", v);
}

std::string Describe(const engine::Vector3& v) {
  return fmt::format("({:g}, {:g}, {:g})", v.x, v.y, v.z);
}

}  // namespace hf::physics::detail
