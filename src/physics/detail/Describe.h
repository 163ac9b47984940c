// Number and vector formatting for error messages.
#pragma once

#include <string>

#include "engine/math/Types.h"

namespace hf::physics::detail {

std::string Describe(float v);
std::string Describe(const engine::Vector3& v);

}  // namespace hf::physics::detail
