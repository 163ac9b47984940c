#include "engine/input/TouchPad.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"

namespace hf::engine {

void TouchPad::Awake() { app().input().DefineTouchPad(padName, horizontalAxis, verticalAxis); }
void TouchPad::OnEnable() { app().input().SetTouchPadEnabled(padName, true); }
void TouchPad::OnDisable() { app().input().SetTouchPadEnabled(padName, false); }

}  // namespace hf::engine
