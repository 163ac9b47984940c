// Binds a slider and its value label to the look sensitivity: at creation it shows the
// stored value, and each move of the slider applies and stores the new one.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf::engine {
class Slider;
class Text;
}  // namespace hf::engine

namespace hf {

class SensitivitySlider : public engine::Component {
 public:
  engine::Ref<engine::Text> valueText;
  engine::Ref<engine::Slider> slider;

  void Awake() override;
  // The slider's value-changed event.
  void SetValue(float value);
};

}  // namespace hf
