/*
 * Turns SDL events into changes of the App's input state. Handle takes events one at a time and
 * passes buttons, keys and look motion on at once, but for W, A, S and D it also remembers which
 * are held. Apply then reads those four flags once a frame to set the movement axes, so events
 * should be handled before it runs.
 */
#include "client/InputMapper.h"

#include "engine/core/App.h"
#include "engine/input/Input.h"

namespace hf::client {
namespace {

constexpr const char* kLookPad = "Touchpad";

// The game's named buttons on keys.
const char* ButtonFor(SDL_Keycode key) {
  // A key may have a button name here and a key code in KeyFor as well; Handle then reports both,
  // as Space does with "Jump" and KeyCode::Space.
  switch (key) {
    case SDLK_r:
      return "Reload";
    case SDLK_SPACE:
      return "Jump";
    case SDLK_c:
    case SDLK_LCTRL:
      return "Sit";
    case SDLK_LSHIFT:
      return "Run";
    case SDLK_TAB:
      return "Score";
    case SDLK_b:
      return "Radio";
    default:
      return nullptr;
  }
}

// Letters and digits are mapped by their distance from the first one, which relies on KeyCode
// listing them in unbroken order: D is 3 after A in both. None means the key is not passed on.
engine::KeyCode KeyFor(SDL_Keycode key) {
  using engine::KeyCode;
  if (key >= SDLK_a && key <= SDLK_z)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9)
    return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
  switch (key) {
    case SDLK_SPACE:
      return KeyCode::Space;
    case SDLK_RETURN:
      return KeyCode::Return;
    case SDLK_ESCAPE:
      return KeyCode::Escape;
    case SDLK_TAB:
      return KeyCode::Tab;
    case SDLK_BACKSPACE:
      return KeyCode::Backspace;
    case SDLK_LSHIFT:
      return KeyCode::LeftShift;
    case SDLK_LCTRL:
      return KeyCode::LeftControl;
    case SDLK_LALT:
      return KeyCode::LeftAlt;
    case SDLK_UP:
      return KeyCode::UpArrow;
    case SDLK_DOWN:
      return KeyCode::DownArrow;
    case SDLK_LEFT:
      return KeyCode::LeftArrow;
    case SDLK_RIGHT:
      return KeyCode::RightArrow;
    default:
      return KeyCode::None;
  }
}

}  // namespace

// `slot` is written only when the result is true.
bool InputMapper::Handle(engine::App& app, const SDL_Event& e, bool captured, bool toGame,
                         int& slot) {
  engine::Input& in = app.input();
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      // Releases pass even while a text field has the keyboard, so a key held when typing began
      // does not stay down.
      if (!toGame && down) return false;
      if (e.key.repeat) return false;
      SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_w) w_ = down;
      if (k == SDLK_a) a_ = down;
      if (k == SDLK_s) s_ = down;
      if (k == SDLK_d) d_ = down;
      if (const char* b = ButtonFor(k)) in.SetButton(b, down);
      if (engine::KeyCode kc = KeyFor(k); kc != engine::KeyCode::None) in.SetKey(kc, down);
      if (down && k >= SDLK_0 && k <= SDLK_9) {
        // Slots count from 0 in keyboard order: key 1 gives 0, key 9 gives 8 and key 0 gives 9.
        slot = k == SDLK_0 ? 9 : static_cast<int>(k - SDLK_1);
        return true;
      }
      return false;
    }
    case SDL_MOUSEMOTION:
      if (captured) {
        // SDL's y grows downwards, so it is negated: 10 right and 4 down at scale 0.5 becomes (5,
        // -2).
        in.DragTouchPad(kLookPad,
                        engine::Vector2(static_cast<float>(e.motion.xrel) * mouseScale_,
                                        -static_cast<float>(e.motion.yrel) * mouseScale_));
      }
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      // In menus the mouse belongs to the HUD; releasing is always passed on.
      if (down && !captured) return false;
      if (e.button.button == SDL_BUTTON_LEFT) {
        in.SetButton("Fire", down);
        in.SetKey(engine::KeyCode::Mouse0, down);
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        in.SetButton("Aim", down);
        in.SetKey(engine::KeyCode::Mouse1, down);
      }
      return false;
    }
    default:
      return false;
  }
}

void InputMapper::Apply(engine::App& app, bool toGame) {
  engine::Input& in = app.input();
  // Opposite keys cancel to 0. While typing the axes are zeroed but the flags are kept, so a key
  // still held moves the player again afterwards.
  float h = toGame ? static_cast<float>(d_) - static_cast<float>(a_) : 0.0f;
  float v = toGame ? static_cast<float>(w_) - static_cast<float>(s_) : 0.0f;
  for (const char* name : {"Joystick Horizontal", "Joystick HorizontalRaw"}) in.SetAxis(name, h);
  for (const char* name : {"Joystick Vertical", "Joystick VerticalRaw"}) in.SetAxis(name, v);
}

}  // namespace hf::client
