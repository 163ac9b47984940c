#include "engine/ui/LaidOutChildren.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace hf::engine {

std::vector<RectTransform*> LaidOutChildren(const Transform& parent) {
  std::vector<RectTransform*> out;
  for (Transform* child : parent.children()) {
    GameObject& go = child->gameObject();
    // An object destroyed this frame is gone from the next one: it holds no place.
    if (!go.activeSelf() || go.destroyPending()) continue;
    if (auto* rect = go.GetComponent<RectTransform>()) out.push_back(rect);
  }
  return out;
}

}  // namespace hf::engine
