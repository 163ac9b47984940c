// Streams the owner's vertical look angle and, on the other clients, bends the copy's
// upper body by it: the angle is smoothed and shared evenly over a chain of bones, each
// turned about the player's right axis after the animator has posed the body. The chain
// is not the spine PlayerSync aims (that aim already carries the pitch).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/data/TransformRef.h"
#include "net/view/NetworkView.h"

namespace hf {

class V_LookSync : public engine::Component, public net::StreamObserver {
 public:
  static constexpr std::size_t kStreamValues = 1;  // the pitch
  // Template settings.
  engine::TransformRef camera;
  std::vector<engine::TransformRef> upperBodyChain;

  float v_look_angel_network = 0;  // others: the last streamed angle, degrees
  float v_look_angel_lerp = 0;     // the smoothed angle, degrees

  // The angle the owner sends for a camera pitch `x` (Euler x in [0, 360)): straight
  // ahead is -20, straight up (270) -110, straight down (90) 70.
  static float EncodePitch(float x);

  void OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo& info) override;
  void Awake() override;
  void Update() override;
  void LateUpdate() override;

  // Turns the chain by the smoothed angle (the after-update step).
  void LUpdate_VLookAngle();

 private:
  net::NetworkView* view_ = nullptr;
};

}  // namespace hf
