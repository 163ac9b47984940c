// One player's recent poses as the referee received them: where its body stood, how it
// was turned, where its camera was and where it looked, by the network time the server
// took each pose in. A fixed ring: recording and looking up never allocate.
#pragma once

#include <array>
#include <cstddef>

#include "engine/math/Types.h"

namespace hf {

struct PoseSample {
  double time = 0;  // network time
  engine::Vector3 body{0};
  engine::Quaternion bodyRotation{1, 0, 0, 0};
  engine::Vector3 cameraOffset{0};  // the camera's place relative to the body, in world axes
  engine::Quaternion cameraRotation{1, 0, 0, 0};
  bool teleport = false;  // placed, not moved, since the sample before (a spawn)

  engine::Vector3 camera() const { return body + cameraOffset; }
};

class PoseHistory {
 public:
  // Enough for one second at the fastest stream rate the room network allows.
  static constexpr std::size_t kCapacity = 32;
  // Further than this between two samples is a placing, not a move.
  static constexpr float kTeleportDistance = 4;

  // Keeps `sample` unless it is no newer than the newest kept.
  void Record(PoseSample sample);
  void Clear() { size_ = 0; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  // The i-th sample from the oldest kept.
  const PoseSample& operator[](std::size_t i) const { return ring_[(head_ + kCapacity - size_ + i) % kCapacity]; }
  const PoseSample& newest() const { return (*this)[size_ - 1]; }

  // The pose at `time`: between the samples around it, the one before where the later
  // one is a placing, the oldest or newest kept outside them. Not for an empty history.
  PoseSample At(double time) const;
  // Whether a sample in [from, to] was a placing.
  bool PlacedWithin(double from, double to) const {
    for (std::size_t i = 0; i < size_; ++i) {
      const PoseSample& s = (*this)[i];
      if (s.teleport && s.time >= from && s.time <= to) return true;
    }
    return false;
  }
  // Calls `visit` with the pose at `from`, every sample strictly between, and the pose at
  // `to`: the places the player may have been in that span.
  template <class Visit>
  void ForEachIn(double from, double to, Visit&& visit) const {
    if (empty()) return;
    visit(At(from));
    for (std::size_t i = 0; i < size_; ++i) {
      const PoseSample& s = (*this)[i];
      if (s.time > from && s.time < to) visit(s);
    }
    if (to > from) visit(At(to));
  }

 private:
  std::array<PoseSample, kCapacity> ring_{};
  std::size_t head_ = 0;  // where the next sample goes
  std::size_t size_ = 0;
};

}  // namespace hf
