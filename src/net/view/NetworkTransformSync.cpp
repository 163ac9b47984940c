#include "net/view/NetworkTransformSync.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "net/client/RoomClient.h"

namespace hf::net {
namespace {
constexpr std::size_t kMaxPoses = 16;
// Measured against where the owners really were (`BM_RemoteCopyError`): one interval
// behind the newest pose, going on for up to one more past it, a copy in a moving room
// stands nearer its owner than at one and a half intervals behind with no going on, in
// the median and in the worst hundredth, lost writes included. Less delay or more going
// on measure nearer still, but a copy then overshoots where its owner slows and runs
// back when the next pose comes.
constexpr double kDefaultDelayIntervals = 1;
constexpr double kDefaultExtrapolationIntervals = 1;
}

void NetworkTransformSync::Awake() { view_ = GetComponent<NetworkView>(); }

double NetworkTransformSync::Interval() const {
  RoomClient* c = view_ ? view_->client() : RoomClient::Of(app());
  return 1.0 / (c && c->StreamRate() > 0 ? c->StreamRate() : kDefaultStreamRate);
}

double NetworkTransformSync::Delay() const {
  if (interpolationDelay > 0) return interpolationDelay;
  return kDefaultDelayIntervals * Interval();
}

double NetworkTransformSync::Extrapolation() const {
  if (maxExtrapolation >= 0) return maxExtrapolation;
  return kDefaultExtrapolationIntervals * Interval();
}

void NetworkTransformSync::OnSerializeNetworkView(SerializeStream& stream, const MessageInfo& info) {
  if (stream.IsWriting()) {
    if (syncPosition) stream.SendNext(transform().position());
    if (syncRotation) stream.SendNext(transform().rotation());
    return;
  }
  Pose pose{info.timestamp, transform().position(), transform().rotation(), false};
  if (syncPosition) stream.Receive(pose.position);
  if (syncRotation) stream.Receive(pose.rotation);
  if (!poses_.empty() && pose.time < poses_.back().time) return;  // older than what we have
  if (poses_.empty()) {
    // The first pose places the copy at once.
    transform().SetPosition(pose.position);
    transform().SetRotation(pose.rotation);
    applied_ = false;
  } else {
    pose.teleport = glm::distance(pose.position, poses_.back().position) > teleportDistance;
  }
  poses_.push_back(pose);
  while (poses_.size() > kMaxPoses) poses_.pop_front();
}

void NetworkTransformSync::Update() {
  if (poses_.empty() || (view_ && view_->IsMine())) return;
  RoomClient* c = view_ ? view_->client() : RoomClient::Of(app());
  if (!c) return;
  double renderTime = c->Time() - Delay();
  // Drop poses that both lie behind the render time, keeping the one just before it.
  while (poses_.size() >= 2 && poses_[1].time <= renderTime) {
    previous_ = poses_.front();
    poses_.pop_front();
  }
  const Pose& a = poses_.front();
  engine::Vector3 position = a.position;
  engine::Quaternion rotation = a.rotation;
  if (poses_.size() == 1 && previous_ && renderTime > a.time && !a.teleport) {
    // Past the newest pose: on along the last step for a while (a late or lost write),
    // then at rest where that leaves it.
    const Pose& p = *previous_;
    const double span = a.time - p.time;
    if (span > 0) {
      const double ahead = std::min(renderTime - a.time, Extrapolation());
      const float t = static_cast<float>(ahead / span);
      position = a.position + (a.position - p.position) * t;
      rotation = glm::slerp(p.rotation, a.rotation, 1.0f + t);
    }
  } else if (poses_.size() >= 2 && renderTime > a.time) {
    const Pose& b = poses_[1];
    if (b.teleport) {
      position = a.position;
      rotation = a.rotation;
    } else {
      float t = static_cast<float>((renderTime - a.time) / (b.time - a.time));
      t = t < 0 ? 0 : (t > 1 ? 1 : t);
      position = a.position + (b.position - a.position) * t;
      rotation = glm::slerp(a.rotation, b.rotation, t);
    }
  }
  // A copy standing still is left alone: setting an unchanged pose would still mark its
  // transforms dirty and make physics re-sync the object.
  if (applied_ && position == appliedPosition_ && rotation == appliedRotation_) return;
  if (syncPosition) transform().SetPosition(position);
  if (syncRotation) transform().SetRotation(rotation);
  applied_ = true;
  appliedPosition_ = position;
  appliedRotation_ = rotation;
}

}  // namespace hf::net
