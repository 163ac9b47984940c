/*
 * Swaps two touch pads on the press and release of the fire button, touching neither in the frames
 * between.
 */
#include "game/movement/TouchpadFireHelper.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/input/TouchPad.h"

namespace hf {

namespace {

// Accepts a missing pad, and calls SetEnabled only when the state really changes.
void Switch(engine::TouchPad* pad, bool enabled) {
  if (pad && pad->enabled() != enabled) pad->SetEnabled(enabled);
}

}  // namespace

void TouchpadFireHelper::Update() {
  engine::Input& input = app().input();
  if (input.GetButtonDown("Fire")) {
    Switch(main_touchpad.Get(), false);
    Switch(fire_touchpad.Get(), true);
  } else if (input.GetButtonUp("Fire")) {
    Switch(fire_touchpad.Get(), false);
    Switch(main_touchpad.Get(), true);
  }
}

}  // namespace hf
