// Places the rectangles of its object's active children one below the other, in
// sibling order, inside its own rectangle less the padding, with a gap of `spacing`
// between them, each centred across the width. With `fitHeight` the object's own
// height follows what the children need, which is how a scroll view's content grows
// with its rows.
//
// It lays out after each frame's updates; code that has just added or removed a child
// can call Rebuild on the parent to have the places right at once.
#pragma once

#include "engine/core/Component.h"

namespace hf::engine {

class Transform;

// Space kept free inside a rectangle's edges, in canvas units.
struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class VerticalLayoutGroup : public Component {
 public:
  RectOffset padding;
  float spacing = 0;
  // Off: the first child at the top and each later one below it. On: the other way
  // round, so the last child is at the top.
  bool reverseArrangement = false;
  bool fitHeight = false;

  void LateUpdate() override { SetLayout(); }

  // Places the children now (and sets the own height first with fitHeight).
  void SetLayout();
  // The height the active children take with padding and spacing.
  float PreferredHeight() const;
  // Lays out the enabled group on `parent`, if it has one.
  static void Rebuild(Transform* parent);
};

}  // namespace hf::engine
