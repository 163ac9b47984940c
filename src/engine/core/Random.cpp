/*
 * Draws numbers and points from one engine, so the order of calls decides what each gets.
 */
#include "engine/core/Random.h"

namespace hf::engine {

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(engine_);
}

float Random::Range(float min, float max) {
  if (max < min) std::swap(min, max);
  if (max == min) return min;
  // Uniform over the closed range: draw on 2^24 steps and scale.
  std::uniform_int_distribution<std::uint32_t> d(0, 1u << 24);
  return min + (max - min) * (static_cast<float>(d(engine_)) / static_cast<float>(1u << 24));
}

Vector3 Random::insideUnitSphere() {
  // Points of the cube outside the ball are drawn again, which keeps the density even; about half
  // the tries pass.
  for (;;) {
    Vector3 v(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (v.x * v.x + v.y * v.y + v.z * v.z <= 1.0f) return v;
  }
}

}  // namespace hf::engine
