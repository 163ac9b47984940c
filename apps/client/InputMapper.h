// Keyboard and mouse onto the App's virtual input: the joystick axes from WASD, the look
// touch pad from mouse motion while the mouse is captured, and the named buttons and keys
// the game reads. The key list is in ClientOptions' KeyList().
#pragma once

#include <SDL.h>

namespace hf::engine {
class App;
}

namespace hf::client {

class InputMapper {
 public:
  explicit InputMapper(float mouseScale) : mouseScale_(mouseScale) {}

  // Feeds one event; `toGame` false while a HUD text field has the keyboard. Returns true
  // for a number key (1 to 9), with `slot` set, which picks a weapon slot.
  bool Handle(engine::App& app, const SDL_Event& event, bool captured, bool toGame, int& slot);
  // Once a frame, before the App's frame: the joystick axes from the held keys.
  void Apply(engine::App& app, bool toGame);

 private:
  float mouseScale_;
  bool w_ = false, a_ = false, s_ = false, d_ = false;
};

}  // namespace hf::client
