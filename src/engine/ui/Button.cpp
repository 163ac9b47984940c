/*
 * Checks CanInteract before invoking onClick, so a refused click fires nothing.
 */
#include "engine/ui/Button.h"

namespace hf::engine {

bool Button::Click() {
  if (!CanInteract()) return false;
  onClick.Invoke();
  return true;
}

}  // namespace hf::engine
