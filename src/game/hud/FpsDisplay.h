// The frames-per-second counter: a smoothed frame time shown as a whole number, refreshed
// once per `interval`.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

namespace hf {

class FpsDisplay : public engine::Component {
 public:
  engine::Ref<engine::Text> text;  // its own label, taken at creation
  float interval = 0;              // seconds between refreshes
  float timer = 0;
  float deltaTime = 0;  // smoothed frame time

  void Awake() override;
  void Update() override;
};

}  // namespace hf
