#include "engine/input/TouchPad.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"

namespace hf::engine {

// A pad whose component starts disabled (the second pad of a pair) must start silent too.
void TouchPad::Awake() {
  app().input().DefineTouchPad(padName, horizontalAxis, verticalAxis);
  app().input().SetTouchPadEnabled(padName, enabled());
}
void TouchPad::OnEnable() { app().input().SetTouchPadEnabled(padName, true); }
void TouchPad::OnDisable() { app().input().SetTouchPadEnabled(padName, false); }

}  // namespace hf::engine
