// The layout rectangle of a widget, placed in its parent's rectangle by anchors (fractions
// of the parent's size), a pivot (fraction of its own size) and an anchored position (the
// pivot's offset from the anchor point). The anchored position is not stored apart: it is
// read from and written to the object's Transform, so moving the object in world space and
// setting the anchored position are the same thing.
//
// Each setter keeps the others' values, as when they are set in code: changing the anchors
// or the pivot keeps the anchored position and moves the rectangle; resizing a rectangle
// keeps the anchored positions of the widgets under it.
#pragma once

#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf::engine {

class TypeRegistry;

// A rectangle in a widget's local space: its lower-left corner and size.
struct UiRect {
  Vector2 position{0, 0};
  Vector2 size{0, 0};
  Vector2 min() const { return position; }
  Vector2 max() const { return position + size; }
  Vector2 center() const { return position + size * 0.5f; }
};

class RectTransform : public Component {
 public:
  const Vector2& anchorMin() const { return anchorMin_; }
  const Vector2& anchorMax() const { return anchorMax_; }
  const Vector2& pivot() const { return pivot_; }
  // The size beyond what the anchors span: the size itself when both anchors are equal.
  const Vector2& sizeDelta() const { return sizeDelta_; }
  Vector2 anchoredPosition() const;

  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetPivot(Vector2 v);
  void SetSizeDelta(Vector2 v);
  void SetAnchoredPosition(Vector2 v);

  // This widget's rectangle in its own space. A canvas at the top of its hierarchy
  // spans the screen, in canvas units.
  UiRect rect() const;
  Vector2 size() const { return rect().size; }

 private:
  friend void RegisterUiTypes(TypeRegistry& registry);

  // The widgets of this subtree with their anchored positions, parents first.
  std::vector<std::pair<RectTransform*, Vector2>> SnapshotSubtree();
  static void Restore(const std::vector<std::pair<RectTransform*, Vector2>>& snapshot);
  template <class F>
  void ChangeKeepingPositions(F&& change) {
    auto snapshot = SnapshotSubtree();
    change();
    Restore(snapshot);
  }
  // Where the pivot sits, in the parent's space, when the anchored position is zero.
  Vector2 AnchorReference() const;
  const RectTransform* ParentRect() const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
};

}  // namespace hf::engine
