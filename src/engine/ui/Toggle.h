// An on/off switch. Its check-mark graphic, if it has one, is shown only while it is on.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace hf::engine {

class TypeRegistry;

class Toggle : public Selectable {
 public:
  UiEvent<bool> onValueChanged;
  Ref<Graphic> graphic;

  bool isOn() const { return isOn_; }
  // onValueChanged fires when the state changes.
  void SetIsOn(bool on) { Set(on, true); }
  void SetIsOnWithoutNotify(bool on) { Set(on, false); }
  // A user's click flips it, unless it cannot be used now. Returns whether it flipped.
  bool Click();

  void Awake() override { ShowGraphic(); }

 private:
  friend void RegisterUiTypes(TypeRegistry& registry);
  void Set(bool on, bool notify);
  void ShowGraphic();

  bool isOn_ = false;
};

}  // namespace hf::engine
