// A spinning HUD icon (a loading or waiting mark).
#pragma once

#include "engine/core/Component.h"

namespace hf {

// Turns clockwise on screen, `speed` degrees per second.
class RotateIcon : public engine::Component {
 public:
  float speed = 50;
  void Update() override;
};

}  // namespace hf
