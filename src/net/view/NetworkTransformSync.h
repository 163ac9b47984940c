// Replicates an object's position and rotation from its owner to the other clients.
// The owner streams its pose; the others show it with interpolation between the last
// received poses, a little in the past (snapshot interpolation), go on along the last
// step for a while when the next pose is late or lost, and jump when the object has
// moved further than `teleportDistance` between two poses.
#pragma once

#include <deque>
#include <optional>

#include "engine/core/Component.h"
#include "net/view/NetworkView.h"

namespace hf::net {

class NetworkTransformSync : public engine::Component, public StreamObserver {
 public:
  bool syncPosition = true;
  bool syncRotation = true;
  // How far behind the newest pose the copy is shown, seconds; 0: one stream interval.
  float interpolationDelay = 0;
  // How far past the newest pose the copy goes on along the last step, seconds; below 0:
  // one stream interval.
  float maxExtrapolation = -1;
  float teleportDistance = 4;

  void OnSerializeNetworkView(SerializeStream& stream, const MessageInfo& info) override;
  void Awake() override;
  void Update() override;

  // Poses received and not yet passed (for tests and tools).
  std::size_t bufferedPoses() const { return poses_.size(); }
  // How far behind the newest pose a copy is shown, seconds.
  double Delay() const;
  // The newest pose received, as its owner streamed it, with the network time the server
  // took it in, for observers that keep a history of their own; false before the first.
  bool NewestPose(double& time, engine::Vector3& position, engine::Quaternion& rotation) const {
    if (poses_.empty()) return false;
    time = poses_.back().time;
    position = poses_.back().position;
    rotation = poses_.back().rotation;
    return true;
  }

 private:
  struct Pose {
    double time;
    engine::Vector3 position;
    engine::Quaternion rotation;
    bool teleport;
  };
  double Interval() const;
  double Extrapolation() const;

  NetworkView* view_ = nullptr;
  std::deque<Pose> poses_;
  std::optional<Pose> previous_;  // the pose passed last, for going on past the newest
  bool applied_ = false;
  engine::Vector3 appliedPosition_{0.0f};
  engine::Quaternion appliedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace hf::net
