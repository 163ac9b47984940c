/*
 * Scrolls by moving the content's Transform vertically. No scroll position is stored: it is worked
 * out from where the content's top edge lies against the viewport's, with y pointing up. Setting a
 * position and scrolling to a widget both end in SetContentTop, and do nothing without content or
 * a viewport rectangle.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/RectTransform.h"

namespace hf::engine {
namespace {

// `widget`'s rectangle in the space of `ancestor`, adding up the local positions between.
UiRect RectIn(const RectTransform& widget, const Transform& ancestor) {
  Vector2 offset{0, 0};
  for (const Transform* t = &widget.transform(); t && t != &ancestor; t = t->parent()) {
    offset += Vector2(t->localPosition());
  }
  UiRect r = widget.rect();
  r.position += offset;
  return r;
}

}  // namespace

float ScrollRect::ContentTop() const {
  const RectTransform* c = content.Get();
  if (!c) return 0;
  UiRect r = c->rect();
  return c->transform().localPosition().y + r.max().y;
}

void ScrollRect::SetContentTop(float top) {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector3 at = c->transform().localPosition();
  // The inverse of ContentTop: the edge's offset from the pivot is taken off to get the pivot's
  // position.
  at.y = top - c->rect().max().y;
  c->transform().SetLocalPosition(at);
}

float ScrollRect::ScrollableHeight() const {
  const auto* viewport = GetComponent<RectTransform>();
  const RectTransform* c = content.Get();
  if (!viewport || !c) return 0;
  return std::max(0.0f, c->size().y - viewport->size().y);
}

float ScrollRect::verticalNormalizedPosition() const {
  const auto* viewport = GetComponent<RectTransform>();
  float extent = ScrollableHeight();
  // Also keeps the division below from having a zero extent.
  if (!viewport || extent <= 0) return 1;
  // With a viewport 100 tall and content 300 tall, the extent is 200; content raised by 50 gives 1
  // - 50 / 200 = 0.75.
  float beyond = ContentTop() - viewport->rect().max().y;
  return std::clamp(1.0f - beyond / extent, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  const auto* viewport = GetComponent<RectTransform>();
  if (!viewport || !content) return;
  value = std::clamp(value, 0.0f, 1.0f);
  SetContentTop(viewport->rect().max().y + (1.0f - value) * ScrollableHeight());
}

void ScrollRect::ScrollTo(const RectTransform& widget) {
  const auto* viewport = GetComponent<RectTransform>();
  if (!viewport || !content) return;
  UiRect view = viewport->rect();
  UiRect r = RectIn(widget, transform());
  float shift = 0;
  // The top edge is tested first, so a widget taller than the viewport is lined up by its top.
  if (r.max().y > view.max().y || r.size.y > view.size.y) {
    shift = view.max().y - r.max().y;
  } else if (r.min().y < view.min().y) {
    // In a view from -50 to 50, a widget from -80 to -60 moves the content up by 30.
    shift = view.min().y - r.min().y;
  }
  if (shift == 0) return;
  SetContentTop(ContentTop() + shift);
  // The getter clamps, so writing its result back pulls content that went too far to the nearest
  // end.
  SetVerticalNormalizedPosition(verticalNormalizedPosition());  // stays within the content
}

bool ScrollRect::InView(const RectTransform& widget) {
  for (const Transform* t = widget.transform().parent(); t; t = t->parent()) {
    auto* scroll = t->gameObject().GetComponent<ScrollRect>();
    // A disabled scroll view is passed over, and one further up may decide instead.
    if (!scroll || !scroll->enabled()) continue;
    const auto* viewport = t->gameObject().GetComponent<RectTransform>();
    if (!viewport) return true;
    UiRect view = viewport->rect();
    UiRect r = RectIn(widget, *t);
    // The comparisons are strict: a widget that only touches the viewport's edge is not in view.
    return r.max().x > view.min().x && r.min().x < view.max().x && r.max().y > view.min().y &&
           r.min().y < view.max().y;
  }
  return true;
}

}  // namespace hf::engine
