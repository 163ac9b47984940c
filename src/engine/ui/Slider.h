// A value between a minimum and a maximum, optionally whole numbers only. The value is
// always read within the range: narrowing the range moves it inside (and tells
// onValueChanged so), and setting the maximum before the value, as a health bar does,
// never loses the value to the old range. A fill rect, when set, is stretched from the
// slider's left edge to where the value stands, so a bar shows how full it is.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace hf::engine {

class TypeRegistry;

class Slider : public Selectable {
 public:
  UiEvent<float> onValueChanged;
  // The bar inside the slider that shows the value (its anchors' x follow it).
  Ref<RectTransform> fillRect;

  void Awake() override { UpdateFill(); }

  // Rounded to whole numbers when wholeNumbers is on.
  float minValue() const;
  float maxValue() const;
  bool wholeNumbers() const { return wholeNumbers_; }
  float value() const { return Normalise(value_); }
  // Where the value sits in the range, 0 to 1 (0 for an empty range).
  float normalizedValue() const;

  // Each fires onValueChanged when the value it leaves differs from the one before.
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool whole);
  void SetValue(float v) { Set(v, true); }
  void SetNormalizedValue(float t);
  void SetValueWithoutNotify(float v) { Set(v, false); }
  // A user's drag to `v`, unless the slider cannot be used now. Returns whether it moved.
  bool Drag(float v);

 private:
  friend void RegisterUiTypes(TypeRegistry& registry);
  float Normalise(float v) const;
  void Set(float v, bool notify);
  void UpdateFill();
  template <class F>
  void ChangeRange(F&& change) {
    float before = value();
    change();
    Set(value_, false);
    if (value() != before) onValueChanged.Invoke(value());
  }

  // As read from data; the getters apply the range, so field order does not matter.
  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
  bool wholeNumbers_ = false;
};

}  // namespace hf::engine
