#include "client/OffscreenImGui.h"

#include <imgui.h>

namespace hf::client {

OffscreenImGui::OffscreenImGui(float width, float height) {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(width, height);
  io.DeltaTime = 1.0f / 60;
  // ImGui wants the atlas built before its first frame; its pixels go nowhere.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
}

OffscreenImGui::~OffscreenImGui() {
  ImGui::DestroyContext();
}

}  // namespace hf::client
