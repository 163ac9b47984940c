// Lets the object it sits on lag behind the look: turning right shifts it a little to
// the left, looking up shifts it down, by at most `maxAmount`, easing back when the
// look stops.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf {

class SmoothCamera : public engine::Component {
 public:
  float amount = 0.02f;
  float maxAmount = 0.03f;
  float smooth = 3;
  engine::Vector3 def{0.0f};
  engine::Vector3 factor{0.0f};

  void Awake() override;
  void Update() override;
};

}  // namespace hf
