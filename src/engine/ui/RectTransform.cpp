/*
 * Works out widget rectangles on demand from anchors, pivot and size delta, going up through the
 * parents' rectangles; nothing is cached. Only the local position in the Transform is stored, so a
 * setter that changes a rectangle has to record the subtree's anchored positions, apply the change
 * and write them back.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/App.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace hf::engine {

// Looks at the direct parent only: an object without a rectangle in between ends the chain.
const RectTransform* RectTransform::ParentRect() const {
  Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

UiRect RectTransform::rect() const {
  Vector2 size = sizeDelta_;
  if (const RectTransform* parent = ParentRect()) {
    // In a parent 200 wide, anchors at 0.25 and 0.75 with a size delta of 10 give 200 * 0.5 + 10 =
    // 110.
    size = parent->rect().size * (anchorMax_ - anchorMin_) + sizeDelta_;
  } else if (const Canvas* canvas = GetComponent<Canvas>()) {
    size = ScreenSize(app()) / canvas->scaleFactor();
  }
  // The pivot is the origin of the local space: a width of 100 with pivot 0.5 starts at -50.
  return {-pivot_ * size, size};
}

Vector2 RectTransform::AnchorReference() const {
  const RectTransform* parent = ParentRect();
  UiRect area = parent ? parent->rect() : UiRect{};
  return area.position + area.size * (anchorMin_ + (anchorMax_ - anchorMin_) * pivot_);
}

Vector2 RectTransform::anchoredPosition() const {
  return Vector2(transform().localPosition()) - AnchorReference();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
  Vector3 p = transform().localPosition();
  Vector2 at = AnchorReference() + v;
  transform().SetLocalPosition({at.x, at.y, p.z});
}

std::vector<std::pair<RectTransform*, Vector2>> RectTransform::SnapshotSubtree() {
  std::vector<std::pair<RectTransform*, Vector2>> out;
  auto visit = [&](auto& self, RectTransform& rt) -> void {
    out.emplace_back(&rt, rt.anchoredPosition());
    for (Transform* child : rt.transform().children()) {
      // Below an object without a rectangle nothing depends on this one's.
      if (auto* c = child->gameObject().GetComponent<RectTransform>()) self(self, *c);
    }
  };
  visit(visit, *this);
  return out;
}

void RectTransform::Restore(const std::vector<std::pair<RectTransform*, Vector2>>& snapshot) {
  for (auto& [rt, position] : snapshot) rt->SetAnchoredPosition(position);
}

void RectTransform::SetAnchorMin(Vector2 v) {
  ChangeKeepingPositions([&] { anchorMin_ = v; });
}
void RectTransform::SetAnchorMax(Vector2 v) {
  ChangeKeepingPositions([&] { anchorMax_ = v; });
}
void RectTransform::SetPivot(Vector2 v) {
  ChangeKeepingPositions([&] { pivot_ = v; });
}
void RectTransform::SetSizeDelta(Vector2 v) {
  ChangeKeepingPositions([&] { sizeDelta_ = v; });
}

}  // namespace hf::engine
