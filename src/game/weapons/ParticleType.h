// The kinds of pooled hit effect; the values index the "ParticleData" list.
#pragma once

#include <cstdint>

namespace hf {

enum class ParticleType : std::int32_t { HitDirt = 0, Blood = 1 };

}  // namespace hf
