// A push button: onClick fires when a user clicks it.
#pragma once

#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace hf::engine {

class Button : public Selectable {
 public:
  UiEvent<> onClick;

  // A user's click: fires onClick unless the button cannot be used now (see Selectable).
  // Returns whether it fired.
  bool Click();
};

}  // namespace hf::engine
