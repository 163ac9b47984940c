// Places the rectangles of its object's active children side by side, in sibling order
// from left to right, inside its own rectangle less the padding, with a gap of `spacing`
// between them, each centred across the height. The row as a whole sits where `align`
// says: 0 against the left edge, 0.5 in the middle, 1 against the right edge (a row
// wider than the rectangle overflows on the other side).
//
// It lays out after each frame's updates; code that has just added or removed a child
// can call Rebuild on the parent to have the places right at once.
#pragma once

#include "engine/core/Component.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf::engine {

class HorizontalLayoutGroup : public Component {
 public:
  RectOffset padding;
  float spacing = 0;
  float align = 0;

  void LateUpdate() override { SetLayout(); }

  void SetLayout();
  // The width the active children take with padding and spacing.
  float PreferredWidth() const;
  // Lays out the enabled group on `parent`, if it has one.
  static void Rebuild(Transform* parent);
};

}  // namespace hf::engine
