/*
 * Combines the control's own flag with the fade groups above it, which are asked only when that
 * flag is on.
 */
#include "engine/ui/Selectable.h"

#include "engine/ui/FadeGroup.h"

namespace hf::engine {

bool Selectable::IsInteractable() const {
  return interactable && GroupsAllowInteraction(gameObject());
}

}  // namespace hf::engine
