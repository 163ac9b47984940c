// The hands of a bot: everything a person can do with the phone, and nothing else. It
// writes the App's virtual input (joystick axes, buttons, drags on the look pad) and taps
// HUD widgets (menu entries, weapon slots, the chat field); it hands out no part of the
// game, so whoever holds it can play but never set game state.
#pragma once

#include <string>
#include <string_view>

namespace hf::engine {
class App;
}

namespace hf::bots {

class BotControls {
 public:
  explicit BotControls(engine::App& app) : app_(app) {}

  // The on-screen joystick, each axis in [-1, 1] (held until changed).
  void Move(float horizontal, float vertical);
  // A drag on the look pad that turns the view by these degrees (heading to the right,
  // pitch downwards), at the device's look sensitivity. While "Fire" is held the pad
  // under the fire button takes the drag, as a thumb would.
  void Look(float yawDegrees, float pitchDegrees);
  // A button held down or let go: "Fire", "Jump", "Run" ...
  void Hold(std::string_view button, bool held);
  // Down and up again: "Reload", "Sit", "Radio" ...
  void Tap(std::string_view button);
  // Lets go of everything.
  void ReleaseAll();

  // Taps the entry of the open menu that offers `choice`; false when none does now.
  bool PickMenuEntry(const std::string& choice);
  // Taps the slot of that weapon in the slot bar; false when it has none.
  bool TapWeaponSlot(const std::string& weapon);
  // Types a line into the chat field and sends it; false when no field takes it now.
  bool Say(const std::string& text);

 private:
  engine::App& app_;
  bool fireHeld_ = false;
};

}  // namespace hf::bots
