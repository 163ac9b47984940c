/*
 * Keeps a slider's value inside its range and the fill bar in step with it. Each setter ends in
 * Set, which normalises and stores the value and moves the bar before listeners hear of it. Range
 * changes get there through ChangeRange, which sets silently and then compares the value read
 * before with the one after.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/math/MathUtil.h"

namespace hf::engine {

namespace {
// Halves go to the even neighbour, as everywhere else in the engine's number handling.
float Whole(float v) {
  return std::nearbyint(v);
}
}  // namespace

float Slider::minValue() const {
  return wholeNumbers_ ? Whole(minValue_) : minValue_;
}
float Slider::maxValue() const {
  return wholeNumbers_ ? Whole(maxValue_) : maxValue_;
}

float Slider::Normalise(float v) const {
  float lo = std::min(minValue(), maxValue());
  // Ordering the bounds lets a range given backwards, such as 10 to 0, still clamp.
  float hi = std::max(minValue(), maxValue());
  // std::clamp would let NaN through, since comparisons with it are false.
  if (std::isnan(v)) v = lo;
  v = std::clamp(v, lo, hi);
  // The bounds are whole here, so rounding cannot leave the range: in 0 to 10, 2.5 becomes 2.
  return wholeNumbers_ ? Whole(v) : v;
}

float Slider::normalizedValue() const {
  float range = maxValue() - minValue();
  if (range == 0) return 0;
  return math::Clamp01((value() - minValue()) / range);
}

void Slider::Set(float v, bool notify) {
  float before = value();
  value_ = Normalise(v);
  // Needed even when the value stays the same, as a new range alone moves the bar.
  UpdateFill();
  if (notify && value_ != before) onValueChanged.Invoke(value_);
}

void Slider::UpdateFill() {
  RectTransform* fill = fillRect.Get();
  if (!fill) return;
  float t = normalizedValue();
  fill->SetAnchorMin(Vector2(0, fill->anchorMin().y));
  fill->SetAnchorMax(Vector2(t, fill->anchorMax().y));
}

void Slider::SetMinValue(float v) {
  ChangeRange([&] { minValue_ = v; });
}
void Slider::SetMaxValue(float v) {
  ChangeRange([&] { maxValue_ = v; });
}
void Slider::SetWholeNumbers(bool whole) {
  ChangeRange([&] { wholeNumbers_ = whole; });
}

void Slider::SetNormalizedValue(float t) {
  SetValue(math::Lerp(minValue(), maxValue(), t));
}

bool Slider::Drag(float v) {
  if (!CanInteract()) return false;
  float before = value();
  SetValue(v);
  return value() != before;
}

}  // namespace hf::engine
