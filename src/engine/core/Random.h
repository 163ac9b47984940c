// The App's random generator. Seeded per App, so a run with the same seed repeats.
#pragma once

#include <cstdint>
#include <random>

#include "engine/math/Types.h"

namespace hf::engine {

class Random {
 public:
  explicit Random(std::uint64_t seed = 1) : engine_(seed) {}
  void Seed(std::uint64_t seed) { engine_.seed(seed); }

  // Integer in [min, maxExclusive); min when the range is empty.
  int Range(int min, int maxExclusive);
  // Float in [min, max].
  float Range(float min, float max);
  float value() { return Range(0.0f, 1.0f); }
  Vector3 insideUnitSphere();
  std::uint64_t NextU64() { return engine_(); }
  std::mt19937_64& engine() { return engine_; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace hf::engine
