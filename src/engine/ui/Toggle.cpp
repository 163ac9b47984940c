/*
 * Setters and clicks all end in Set, which stores the state, updates the graphic and only then
 * notifies.
 */
#include "engine/ui/Toggle.h"

namespace hf::engine {

void Toggle::Set(bool on, bool notify) {
  // Setting the present state again does nothing, so listeners hear changes only.
  if (on == isOn_) return;
  isOn_ = on;
  ShowGraphic();
  if (notify) onValueChanged.Invoke(isOn_);
}

bool Toggle::Click() {
  if (!CanInteract()) return false;
  SetIsOn(!isOn_);
  return true;
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.Get()) g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, 0, true);
}

}  // namespace hf::engine
