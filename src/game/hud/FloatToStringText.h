// The label beside a slider that shows its value.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

namespace hf {

class FloatToStringText : public engine::Component {
 public:
  engine::Ref<engine::Text> ui_text;
  void SetValue(float value);
};

}  // namespace hf
