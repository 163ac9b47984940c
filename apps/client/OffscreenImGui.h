// A Dear ImGui context with no window or GPU behind it: the display size and frame time
// set and the font atlas built, so that the HUD can be drawn into ImGui's lists where
// nothing is shown (checks, measurements). The current context while it lives.
#pragma once

namespace hf::client {

class OffscreenImGui {
 public:
  OffscreenImGui(float width, float height);
  ~OffscreenImGui();
  OffscreenImGui(const OffscreenImGui&) = delete;
  OffscreenImGui& operator=(const OffscreenImGui&) = delete;
};

}  // namespace hf::client
