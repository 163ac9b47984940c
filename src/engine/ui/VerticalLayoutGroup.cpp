/*
 * Stacks child rectangles downwards from the top edge of the group's own rectangle. SetLayout
 * first fits the own height if asked, then places each child by its pivot while a running `top`
 * moves down. It runs in each LateUpdate, or at once through Rebuild.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/LaidOutChildren.h"
#include "engine/ui/RectTransform.h"

namespace hf::engine {
float VerticalLayoutGroup::PreferredHeight() const {
  std::vector<RectTransform*> children = LaidOutChildren(transform());
  float height = padding.top + padding.bottom;
  for (RectTransform* child : children) height += child->size().y;
  // There is one gap fewer than children, and the check keeps an empty list from wrapping below
  // zero. Three rows of 30 with spacing 5 and padding 10 above and below need 120.
  if (!children.empty()) height += spacing * static_cast<float>(children.size() - 1);
  return height;
}

void VerticalLayoutGroup::SetLayout() {
  auto* own = GetComponent<RectTransform>();
  if (!own) return;
  std::vector<RectTransform*> children = LaidOutChildren(transform());
  if (fitHeight) {
    // The height beyond what the anchors span, so that the whole rectangle fits.
    float spanned = own->size().y - own->sizeDelta().y;
    float wanted = PreferredHeight() - spanned;
    if (own->sizeDelta().y != wanted) own->SetSizeDelta({own->sizeDelta().x, wanted});
  }
  if (reverseArrangement) std::reverse(children.begin(), children.end());
  // Read after the height is set, because the children hang from the resulting top edge.
  UiRect area = own->rect();
  float centreX = area.min().x + padding.left + (area.size.x - padding.left - padding.right) * 0.5f;
  float top = area.max().y - padding.top;
  for (RectTransform* child : children) {
    Vector2 size = child->size();
    Vector2 pivot = child->pivot();
    Vector3 at = child->transform().localPosition();
    at.x = centreX + (pivot.x - 0.5f) * size.x;
    // Positions refer to the pivot: with `top` at 100, a height of 40 and a pivot of 0.5, it lands
    // at 80.
    at.y = top - (1.0f - pivot.y) * size.y;
    child->transform().SetLocalPosition(at);
    top -= size.y + spacing;
  }
}

void VerticalLayoutGroup::Rebuild(Transform* parent) {
  if (!parent) return;
  auto* group = parent->gameObject().GetComponent<VerticalLayoutGroup>();
  if (group && group->enabled()) group->SetLayout();
}

}  // namespace hf::engine
