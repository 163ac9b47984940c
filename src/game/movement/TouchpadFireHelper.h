// While the fire button is held, the look comes from a second touch pad (the one under
// the fire button), so a thumb can shoot and aim at once; on release the main pad
// takes over again.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf::engine {
class TouchPad;
}

namespace hf {

class TouchpadFireHelper : public engine::Component {
 public:
  engine::Ref<engine::TouchPad> main_touchpad;
  engine::Ref<engine::TouchPad> fire_touchpad;

  void Update() override;
};

}  // namespace hf
