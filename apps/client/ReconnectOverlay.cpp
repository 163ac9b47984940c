/*
 * Shows a centred countdown over a dimmed window while the room client is resuming, and draws
 * nothing for a null client or one that is not resuming.
 */
#include "client/ReconnectOverlay.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "net/client/RoomClient.h"

namespace hf::client {

std::string ReconnectingText(double secondsLeft) {
  // Rounds up, so 4.2 shows as 5 and 0 appears only when no time is left; a negative remainder
  // also shows 0.
  long seconds = std::lround(std::ceil(std::max(0.0, secondsLeft)));
  return "Reconnecting\u2026 " + std::to_string(seconds) + " s";
}

void DrawReconnectOverlay(const net::RoomClient* client, float width, float height,
                          std::vector<DrawnText>& drawn) {
  if (!client || !client->IsResuming()) return;
  std::string text = ReconnectingText(client->ResumeSecondsLeft());
  ImVec2 size = ImGui::CalcTextSize(text.c_str());
  ImVec2 at((width - size.x) * 0.5f, (height - size.y) * 0.5f);
  // The foreground list is painted after ImGui's other lists, so the dimming covers them too.
  ImDrawList* fg = ImGui::GetForegroundDrawList();
  // The whole window dims: the match behind it stands still for the others too.
  fg->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), IM_COL32(0, 0, 0, 110));
  fg->AddRectFilled(ImVec2(at.x - 16, at.y - 10), ImVec2(at.x + size.x + 16, at.y + size.y + 10),
                    IM_COL32(20, 20, 20, 230), 6);
  fg->AddText(at, IM_COL32(255, 255, 255, 255), text.c_str());
  drawn.push_back({"client/Reconnecting", text, at.x, at.y, size.x, size.y});
}

}  // namespace hf::client
