#include "net/view/NetworkTransformSync.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "net/client/RoomClient.h"

namespace hf::net {
namespace {
constexpr std::size_t kMaxPoses = 16;
}

void NetworkTransformSync::Awake() { view_ = GetComponent<NetworkView>(); }

double NetworkTransformSync::Delay() const {
  if (interpolationDelay > 0) return interpolationDelay;
  RoomClient* c = view_ ? view_->client() : RoomClient::Of(app());
  double rate = c && c->settings().serializationRate > 0 ? c->settings().serializationRate : 10;
  return 1.5 / rate;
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
  while (poses_.size() >= 2 && poses_[1].time <= renderTime) poses_.pop_front();
  const Pose& a = poses_.front();
  engine::Vector3 position = a.position;
  engine::Quaternion rotation = a.rotation;
  if (poses_.size() >= 2 && renderTime > a.time) {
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
