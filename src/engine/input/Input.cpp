/*
 * Turns what a driver writes between frames into button states and axis values the game reads
 * during one. The button, key and drag setters only record wishes; BeginFrame then runs each
 * button and key through Step, which settles held, down and up, and moves the summed drags into
 * padAxes_. Axes set directly skip this and show at once.
 */
#include "engine/input/Input.h"

#include <array>

namespace hf::engine {

KeyCode KeyCodeFromName(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Relies on the letters being consecutive in KeyCode: 'c' becomes 'C', which is A + 2.
    if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (c - 'A'));
    if (c >= '0' && c <= '9') {
      return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (c - '0'));
    }
  }
  static const std::array<std::pair<std::string_view, KeyCode>, 14> kNamed = {{
      {"Space", KeyCode::Space},         {"Return", KeyCode::Return},
      {"Escape", KeyCode::Escape},       {"Tab", KeyCode::Tab},
      {"Backspace", KeyCode::Backspace}, {"LeftShift", KeyCode::LeftShift},
      {"LeftControl", KeyCode::LeftControl}, {"LeftAlt", KeyCode::LeftAlt},
      {"UpArrow", KeyCode::UpArrow},     {"DownArrow", KeyCode::DownArrow},
      {"LeftArrow", KeyCode::LeftArrow}, {"RightArrow", KeyCode::RightArrow},
      {"Mouse0", KeyCode::Mouse0},       {"Mouse1", KeyCode::Mouse1},
  }};
  for (auto& [n, k] : kNamed) {
    if (n == name) return k;
  }
  return KeyCode::None;
}

void Input::SetAxis(std::string_view name, float value) { axes_[std::string(name)] = value; }
void Input::SetButton(std::string_view name, bool held) { buttons_[std::string(name)].wanted = held; }
void Input::TapButton(std::string_view name) { buttons_[std::string(name)].tapPending = true; }
void Input::SetKey(KeyCode key, bool held) { keys_[static_cast<int>(key)].wanted = held; }
void Input::TapKey(KeyCode key) { keys_[static_cast<int>(key)].tapPending = true; }

void Input::SetPointerPosition(const Vector2& pixels) {
  pointer_ = pixels;
  hasPointer_ = true;
}

void Input::DragTouchPad(std::string_view pad, const Vector2& delta) {
  // A drag on a pad that was never defined is dropped; find adds no entry for it.
  auto it = pads_.find(pad);
  if (it != pads_.end() && it->second.enabled) it->second.pending += delta;
}

void Input::ReleaseAll() {
  for (auto& [n, v] : axes_) v = 0;
  // Clears the wish but not held, so a held button still gets its up edge from a later Step.
  for (auto& [n, b] : buttons_) b.wanted = false;
  for (auto& [k, b] : keys_) b.wanted = false;
}

float Input::GetAxis(std::string_view name) const {
  // The driver's value and the pads' share add up: 0.5 and 0.25 read as 0.75. An unknown name
  // reads 0.
  float v = 0;
  if (auto it = axes_.find(name); it != axes_.end()) v += it->second;
  if (auto it = padAxes_.find(name); it != padAxes_.end()) v += it->second;
  return v;
}

bool Input::GetButton(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.held;
}
bool Input::GetButtonDown(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.down;
}
bool Input::GetButtonUp(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.up;
}
bool Input::GetKey(KeyCode key) const {
  auto it = keys_.find(static_cast<int>(key));
  return it != keys_.end() && it->second.held;
}
bool Input::GetKeyDown(KeyCode key) const {
  auto it = keys_.find(static_cast<int>(key));
  return it != keys_.end() && it->second.down;
}
bool Input::GetKeyUp(KeyCode key) const {
  auto it = keys_.find(static_cast<int>(key));
  return it != keys_.end() && it->second.up;
}

void Input::DefineTouchPad(std::string_view pad, std::string horizontalAxis, std::string verticalAxis) {
  Pad& p = pads_[std::string(pad)];
  p.horizontal = std::move(horizontalAxis);
  p.vertical = std::move(verticalAxis);
}

void Input::SetTouchPadEnabled(std::string_view pad, bool enabled) {
  Pad& p = pads_[std::string(pad)];
  p.enabled = enabled;
  // Drops the drag gathered so far, so it cannot surface once the pad is enabled again.
  if (!enabled) p.pending = {0, 0};
}

bool Input::IsTouchPadEnabled(std::string_view pad) const {
  auto it = pads_.find(pad);
  return it != pads_.end() && it->second.enabled;
}

void Input::Step(Button& b) {
  b.down = b.up = false;
  // A tap goes first, since wanted may be false throughout. With nothing held, this frame gives
  // held and down, the next gives up.
  if (b.tapPending) {
    b.tapPending = false;
    if (!b.held) {
      b.held = true;
      b.down = true;
    }
    // If the driver also holds the button, the tap must not release it.
    b.releaseNext = !b.wanted;
  } else if (b.releaseNext) {
    b.releaseNext = false;
    if (!b.wanted) {
      b.held = false;
      b.up = true;
    }
  } else if (b.wanted != b.held) {
    b.held = b.wanted;
    b.down = b.wanted;
    b.up = !b.wanted;
  }
}

void Input::BeginFrame() {
  for (auto& [n, b] : buttons_) Step(b);
  for (auto& [k, b] : keys_) Step(b);
  padAxes_.clear();
  for (auto& [n, p] : pads_) {
    if (!p.enabled) continue;
    // Adds instead of assigning, because several pads may feed the same axis.
    if (!p.horizontal.empty()) padAxes_[p.horizontal] += p.pending.x;
    if (!p.vertical.empty()) padAxes_[p.vertical] += p.pending.y;
    p.pending = {0, 0};
  }
}

// A drag counts for one frame; after this, GetAxis returns only the driver's own value.
void Input::EndFrame() { padAxes_.clear(); }

}  // namespace hf::engine
