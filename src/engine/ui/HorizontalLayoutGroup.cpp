/*
 * Measures the row with PreferredWidth, then walks the children from the left, moving each one's
 * local position but leaving its size alone. Both methods take their children from
 * LaidOutChildren, so the measured and placed sets agree.
 */
#include "engine/ui/HorizontalLayoutGroup.h"

#include <algorithm>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/LaidOutChildren.h"
#include "engine/ui/RectTransform.h"

namespace hf::engine {
float HorizontalLayoutGroup::PreferredWidth() const {
  std::vector<RectTransform*> children = LaidOutChildren(transform());
  float width = padding.left + padding.right;
  for (RectTransform* child : children) width += child->size().x;
  // Three children have two gaps; the check keeps the unsigned 0 - 1 from wrapping.
  if (!children.empty()) width += spacing * static_cast<float>(children.size() - 1);
  return width;
}

void HorizontalLayoutGroup::SetLayout() {
  auto* own = GetComponent<RectTransform>();
  if (!own) return;
  std::vector<RectTransform*> children = LaidOutChildren(transform());
  UiRect area = own->rect();
  float inner = area.size.x - padding.left - padding.right;
  float row = PreferredWidth() - padding.left - padding.right;
  // With inner 300 and row 200, align 0.5 shifts the row by 50; with inner 100, align 1 shifts it
  // by -100, past the left edge.
  float left = area.min().x + padding.left + (inner - row) * std::clamp(align, 0.0f, 1.0f);
  float centreY =
      area.min().y + padding.bottom + (area.size.y - padding.top - padding.bottom) * 0.5f;
  for (RectTransform* child : children) {
    Vector2 size = child->size();
    Vector2 pivot = child->pivot();
    Vector3 at = child->transform().localPosition();
    // The position is that of the pivot: left 10, width 40 and pivot 0.5 give x = 30.
    at.x = left + pivot.x * size.x;
    at.y = centreY + (pivot.y - 0.5f) * size.y;
    child->transform().SetLocalPosition(at);
    left += size.x + spacing;
  }
}

void HorizontalLayoutGroup::Rebuild(Transform* parent) {
  if (!parent) return;
  auto* group = parent->gameObject().GetComponent<HorizontalLayoutGroup>();
  if (group && group->enabled()) group->SetLayout();
}

}  // namespace hf::engine
