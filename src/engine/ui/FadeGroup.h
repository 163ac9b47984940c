// The opacity of a widget subtree: the alphas of the fade groups on a widget's object
// and above it multiply, and a group at 0 hides everything under it. A group that is not
// interactable makes every control under it refuse input.
#pragma once

#include "engine/core/Component.h"

namespace hf::engine {

class FadeGroup : public Component {
 public:
  float alpha = 1;  // read clamped to [0, 1]
  bool interactable = true;
  // Groups above this one do not apply under it.
  bool ignoreParentGroups = false;
};

// The product of the enabled groups' alphas on `object` and its ancestors, in [0, 1].
float GroupAlpha(const GameObject& object);
// False when an enabled group on `object` or above it is not interactable.
bool GroupsAllowInteraction(const GameObject& object);

}  // namespace hf::engine
