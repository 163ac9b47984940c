#include "game/netsync/V_LookSync.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/math/MathUtil.h"
#include "game/netsync/StreamFaults.h"

namespace hf {
namespace {

constexpr float kLookRate = 9;
// The owner sends within [-110, 70] for any camera the mouse look allows; a pitch that
// is not a number or lies beyond a full turn is no look at all.
constexpr float kMaxAngle = 360;

}  // namespace

float V_LookSync::EncodePitch(float x) {
  return x >= 270 ? x - 360 - 20 : x - 20;
}

void V_LookSync::Awake() {
  view_ = GetComponent<net::NetworkView>();
}

void V_LookSync::Update() {
  // Lerp keeps its step within [0, 1] itself.
  v_look_angel_lerp = engine::math::Lerp(v_look_angel_lerp, v_look_angel_network,
                                         app().clock().deltaTime() * kLookRate);
}

void V_LookSync::LateUpdate() {
  if (view_ && !view_->IsMine()) LUpdate_VLookAngle();
}

void V_LookSync::LUpdate_VLookAngle() {
  if (upperBodyChain.empty()) return;
  engine::Vector3 right = transform().right();
  float share = v_look_angel_lerp / static_cast<float>(upperBodyChain.size());
  for (auto& bone : upperBodyChain) {
    if (engine::Transform* b = bone.Get()) b->RotateAround(b->position(), right, share);
  }
}

void V_LookSync::OnSerializeNetworkView(net::SerializeStream& stream,
                                        const net::MessageInfo& info) {
  if (stream.IsWriting()) {
    float x = camera ? camera->eulerAngles().x : 0.0f;
    stream.SendNext(EncodePitch(x));
    return;
  }
  float angle = 0;
  if (!stream.Receive(angle)) {
    StreamFaults::Report(app(), info.senderActor, "look stream malformed", "expected one float");
    return;
  }
  if (!std::isfinite(angle) || std::fabs(angle) > kMaxAngle) {
    StreamFaults::Report(app(), info.senderActor, "look stream out of range",
                         "a look angle that is not a number or beyond a full turn");
    return;
  }
  v_look_angel_network = angle;
}

}  // namespace hf
