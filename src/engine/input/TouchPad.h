// A touch pad of the HUD. While the component is enabled, drags on the pad of its name
// feed its two axes; disabling it (as the fire helper does) silences it.
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace hf::engine {

class TouchPad : public Component {
 public:
  std::string padName = "Touchpad";
  std::string horizontalAxis = "Touch X";
  std::string verticalAxis = "Touch Y";

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace hf::engine
