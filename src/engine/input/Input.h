// The virtual input of an App: axes and buttons read by name, touch pads that feed axes
// while they are enabled, and a few named keys. Whoever drives the App (a script, a bot,
// the desktop client) writes it; the game only reads it. Edges ("pressed this frame")
// are computed once at the start of each frame.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/math/Types.h"

namespace hf::engine {

enum class KeyCode {
  None, A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  Space, Return, Escape, Tab, Backspace, LeftShift, LeftControl, LeftAlt,
  UpArrow, DownArrow, LeftArrow, RightArrow, Mouse0, Mouse1
};
// "X", "Space", "Mouse0", ...; KeyCode::None for an unknown name.
KeyCode KeyCodeFromName(std::string_view name);

class Input {
 public:
  // Driver side.
  void SetAxis(std::string_view name, float value);
  void SetButton(std::string_view name, bool held);
  // Down and up again before the next frame: pressed on the next frame, released on the one after.
  void TapButton(std::string_view name);
  void SetKey(KeyCode key, bool held);
  void TapKey(KeyCode key);
  // A drag on the named touch pad, summed until the next frame; ignored while disabled.
  void DragTouchPad(std::string_view pad, const Vector2& delta);
  // Where a hovering pointer (a mouse) is, in screen pixels from the lower-left corner.
  void SetPointerPosition(const Vector2& pixels);
  void ReleaseAll();

  // Game side.
  float GetAxis(std::string_view name) const;
  float GetAxisRaw(std::string_view name) const { return GetAxis(name); }
  bool GetButton(std::string_view name) const;
  bool GetButtonDown(std::string_view name) const;
  bool GetButtonUp(std::string_view name) const;
  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  // The pointer's last position; (0, 0) until a driver with a pointer sets one.
  const Vector2& pointerPosition() const { return pointer_; }
  bool hasPointer() const { return hasPointer_; }
  // Whether the game wants the system pointer shown; a driver with one honours it.
  void SetCursorVisible(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }

  // Touch pads, by name; a pad feeds its two axes with its drag of the frame.
  void DefineTouchPad(std::string_view pad, std::string horizontalAxis, std::string verticalAxis);
  void SetTouchPadEnabled(std::string_view pad, bool enabled);
  bool IsTouchPadEnabled(std::string_view pad) const;

  // Called by the App.
  void BeginFrame();
  void EndFrame();

 private:
  struct Button {
    bool wanted = false;
    bool held = false;
    bool down = false;
    bool up = false;
    bool tapPending = false;
    bool releaseNext = false;
  };
  struct Pad {
    std::string horizontal, vertical;
    bool enabled = true;
    Vector2 pending{0, 0};
  };
  static void Step(Button& b);

  // Reads happen every frame by name; look-ups by string_view must not allocate.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using ByName = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

  ByName<float> axes_;
  ByName<float> padAxes_;  // this frame's touch-pad share
  ByName<Button> buttons_;
  std::unordered_map<int, Button> keys_;
  ByName<Pad> pads_;
  Vector2 pointer_{0, 0};
  bool hasPointer_ = false;
  bool cursorVisible_ = true;
};

}  // namespace hf::engine
