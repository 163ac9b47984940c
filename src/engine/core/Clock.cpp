/*
 * Turns each frame's length into whole-nanosecond advances of the real and the scaled game time.
 */
#include "engine/core/Clock.h"

#include <algorithm>
#include <cmath>

namespace hf::engine {

std::int64_t Clock::SecondsToNs(double seconds) {
  if (!(seconds == seconds)) return 0;  // NaN
  return static_cast<std::int64_t>(std::llround(seconds * 1e6)) * 1000;
}

void Clock::BeginFrame(double dtSeconds) {
  if (!(dtSeconds >= 0)) dtSeconds = 0;  // also rejects NaN
  auto realNs = SecondsToNs(dtSeconds);
  // The cut comes before scaling: a one-second frame at scale 2 adds 333,333,333 ns of real time
  // and 666,666,666 ns of game time.
  realNs = std::min(realNs, kMaxFrameNs);
  auto gameNs = static_cast<std::int64_t>(std::llround(realNs * static_cast<double>(timeScale_)));
  ++frameCount_;
  unscaledNs_ += realNs;
  timeNs_ += gameNs;
  deltaTime_ = static_cast<float>(gameNs * 1e-9);
  unscaledDeltaTime_ = static_cast<float>(realNs * 1e-9);
}

}  // namespace hf::engine
