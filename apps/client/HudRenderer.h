// Draws the App's UI widget models with Dear ImGui, reading them as the UI text dump
// does (only visible widgets, hierarchy order; rich-text colours; what lies under a
// scroll view cut at its viewport), and turns the mouse and keyboard into the user-side
// actions of the controls: Click, Drag, Choose, Submit, and the wheel's scrolling.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

namespace hf::engine {
class App;
class Component;
class Dropdown;
class ScrollRect;
class Slider;
}  // namespace hf::engine

namespace hf::client {

// One text drawn this frame, in window pixels (top-left origin).
struct DrawnText {
  std::string path;
  std::string text;
  float x = 0, y = 0, w = 0, h = 0;
};

class HudRenderer {
 public:
  // Draws every top-level canvas; with `acceptMouse` the controls take clicks and drags.
  void Draw(engine::App& app, float width, float height, bool acceptMouse);
  const std::vector<DrawnText>& texts() const { return texts_; }
  // Whether a control of the last frame lies under this window point.
  bool OverControl(float x, float y) const;
  // The controls of the last frame where they can be used, in window pixels.
  struct ControlBox {
    std::string path;
    ImVec2 min, max;
  };
  const std::vector<ControlBox>& controls() const { return controlBoxes_; }
  // Whether a text field has the keyboard, so keys must not reach the game.
  bool editing() const { return !editingPath_.empty(); }

 private:
  struct Control {
    engine::Component* widget = nullptr;
    std::string path;
    ImVec2 min, max;
  };
  void Act(engine::App& app, const std::vector<Control>& controls, bool acceptMouse);
  // Puts the slider where the window's x falls on its track.
  void DragTo(engine::Slider& slider, const Control& c, float x);
  void OpenDropdown(engine::Dropdown& dropdown, const Control& c);
  void CloseDropdown();
  // The open dropdown's entries over everything, each noted among the drawn texts.
  void DrawDropdownList(const std::vector<Control>& controls, float height);

  struct ScrollView {
    engine::ScrollRect* view = nullptr;
    ImVec2 min, max;  // its viewport as seen
  };
  std::vector<DrawnText> texts_;
  std::vector<ScrollView> scrollViews_;
  std::vector<ControlBox> controlBoxes_;
  std::string openDropdownPath_;
  const engine::Dropdown* dropdownOpenedBy_ = nullptr;  // the list closes if it goes
  std::vector<std::pair<ImVec2, ImVec2>> dropdownRows_;  // its entries, as last drawn
  std::string draggingPath_;
  std::string editingPath_;
  char editBuffer_[256] = {};
  bool focusEdit_ = false;
};

}  // namespace hf::client
