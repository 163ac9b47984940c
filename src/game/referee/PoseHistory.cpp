/*
 * Keeps samples in strictly rising time and rebuilds the pose at a moment by blending the two
 * samples around it.
 */
#include "game/referee/PoseHistory.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace hf {

void PoseHistory::Record(PoseSample sample) {
  if (size_ > 0) {
    const PoseSample& last = newest();
    // Equal times are dropped too: At divides by the gap between neighbours, which must not be
    // zero.
    if (sample.time <= last.time) return;
    sample.teleport = sample.teleport || glm::distance(sample.body, last.body) > kTeleportDistance;
  }
  ring_[head_] = sample;
  head_ = (head_ + 1) % kCapacity;
  if (size_ < kCapacity) ++size_;
}

PoseSample PoseHistory::At(double time) const {
  // Reads the oldest sample, so at least one must be kept.
  if (time <= (*this)[0].time) return (*this)[0];
  for (std::size_t i = 1; i < size_; ++i) {
    const PoseSample& b = (*this)[i];
    if (time > b.time) continue;
    const PoseSample& a = (*this)[i - 1];
    if (b.teleport) return a;
    // Samples at 10.0 and 10.1 s asked for 10.025 s give t = 0.25.
    const float t = static_cast<float>((time - a.time) / (b.time - a.time));
    PoseSample out = a;
    out.time = time;
    out.body = a.body + (b.body - a.body) * t;
    out.bodyRotation = glm::slerp(a.bodyRotation, b.bodyRotation, t);
    out.cameraOffset = a.cameraOffset + (b.cameraOffset - a.cameraOffset) * t;
    out.cameraRotation = glm::slerp(a.cameraRotation, b.cameraRotation, t);
    out.teleport = false;
    return out;
  }
  return newest();
}

}  // namespace hf
