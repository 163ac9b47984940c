// Base of the controls a user acts on: buttons, toggles, sliders, dropdowns and input
// fields. Code may always set a control's value; the user-side actions (Click, Choose,
// Submit, Drag), which bots and scripts call, are refused while the control cannot be
// used: its object inactive, the component disabled, or it or a fade group above it
// not interactable.
#pragma once

#include "engine/core/Component.h"

namespace hf::engine {

class Selectable : public Component {
 public:
  bool interactable = true;

  // Its own flag and those of the fade groups above it.
  bool IsInteractable() const;
  // Whether a user could act on it now.
  bool CanInteract() const { return isActiveAndEnabled() && IsInteractable(); }

 protected:
  Selectable() = default;
};

}  // namespace hf::engine
