// Turns an object's local rotation back towards rest every frame, after the frame's
// updates, so that kicks (the tilts of landings, strokes and hits) fade out.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/TransformRef.h"

namespace hf {

class StabilizeKickback : public engine::Component {
 public:
  float returnSpeed = 2;
  engine::TransformRef myTransform;

  void LateUpdate() override;
};

}  // namespace hf
