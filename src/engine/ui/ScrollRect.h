// A scroll view: its own rectangle is the viewport, which shows part of a content
// rectangle under it that may be taller (a vertical layout group with fitHeight keeps
// the content as tall as its rows). Widgets of the content that lie wholly outside the
// viewport are not shown; scrolling brings them in.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace hf::engine {

class RectTransform;
class TypeRegistry;

class ScrollRect : public Component {
 public:
  // A child of this object.
  Ref<RectTransform> content;

  // 1 shows the top of the content, 0 its bottom; 1 while the content fits.
  float verticalNormalizedPosition() const;
  // Clamped to [0, 1]; moves the content.
  void SetVerticalNormalizedPosition(float value);
  // How much taller than the viewport the content is; 0 when it fits.
  float ScrollableHeight() const;
  // Scrolls as little as needed for `widget`, under the content, to be wholly in view
  // (its top edge when it is taller than the viewport).
  void ScrollTo(const RectTransform& widget);

  // Whether any of `widget`'s rectangle lies inside the viewport of the nearest scroll
  // view above it; true when there is none.
  static bool InView(const RectTransform& widget);

 private:
  // The content's top edge in the viewport's space.
  float ContentTop() const;
  void SetContentTop(float top);
};

}  // namespace hf::engine
