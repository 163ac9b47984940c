// Binds a toggle to the bloom setting: at creation it shows the stored value; each
// switch stores the new one and, in a match, turns the camera's bloom on or off at once.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf::engine {
class Toggle;
}

namespace hf {

class BloomToggle : public engine::Component {
 public:
  engine::Ref<engine::Toggle> toggle;

  void Awake() override;
  // The toggle's value-changed event.
  void SetValue(bool value);
};

}  // namespace hf
