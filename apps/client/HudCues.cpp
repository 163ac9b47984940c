/*
 * Reads the local player's weapon state and adds cues to ImGui's background draw list, on top of
 * what is already there. The slot frame relies on the control boxes left by HudRenderer::Draw, so
 * that call has to come first in a frame. Without a match, a player or a weapon manager nothing is
 * drawn, and `drawn` is only appended to.
 */
#include "client/HudCues.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/match/GameManager.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"

namespace hf::client {
namespace {

constexpr const char* kSlotsPath = "GameCanvas/WeaponSlots/";
constexpr const char* kReloading = "Reloading";

PlayerWeaponManager* LocalWeapons(engine::App& app) {
  GameManager* match = GameManager::Instance.Get(app).Get();
  engine::GameObject* player = match ? match->localPlayer.Get() : nullptr;
  return player ? player->GetComponent<PlayerWeaponManager>() : nullptr;
}

}  // namespace

void DrawHudCues(engine::App& app, const HudRenderer& hud, float width, float height,
                 std::vector<DrawnText>& drawn) {
  engine::AppScope scope(app);
  PlayerWeaponManager* weapons = LocalWeapons(app);
  if (!weapons) return;
  ImDrawList* draw = ImGui::GetBackgroundDrawList();

  // The slot of the weapon in hand, framed.
  const std::string slot = kSlotsPath + weapons->currentLocalWeapon;
  // Boxes are already cut to the visible part of each control, so a slot scrolled or clipped out
  // of sight gets no frame.
  for (const HudRenderer::ControlBox& c : hud.controls()) {
    if (c.path != slot) continue;
    draw->AddRect(ImVec2(c.min.x - 2, c.min.y - 2), ImVec2(c.max.x + 2, c.max.y + 2),
                  IM_COL32(255, 210, 60, 255), 4, 0, 3);
    drawn.push_back({"client/ActiveSlot", weapons->currentLocalWeapon, c.min.x, c.min.y,
                     c.max.x - c.min.x, c.max.y - c.min.y});
  }

  // While the weapon reloads: a word and a turning arc under the crosshair.
  LocalWeapon* weapon = weapons->GetCurrentLocalWeapon();
  if (!weapon || !weapon->Is_Reloading()) return;
  ImFont* font = ImGui::GetFont();
  // One fortieth of the window height, but at least 14 pixels: 1080 gives 27, while 480 would give
  // 12 and is raised to 14.
  float size = std::max(14.0f, height / 40);
  ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, kReloading);
  ImVec2 centre(width * 0.5f, height * 0.5f + height / 12);
  ImVec2 at(centre.x - extent.x * 0.5f, centre.y);
  draw->AddRectFilled(ImVec2(at.x - 8, at.y - 4), ImVec2(at.x + extent.x + 8, at.y + extent.y + 4),
                      IM_COL32(0, 0, 0, 150), 4);
  draw->AddText(font, size, at, IM_COL32(255, 230, 120, 255), kReloading);
  // Six radians a second, about one turn a second; the 4.2 radian arc leaves a gap that makes the
  // turning visible.
  float turn = static_cast<float>(ImGui::GetTime()) * 6.0f;
  float radius = extent.y * 0.45f;
  ImVec2 ring(at.x - radius - 14, at.y + extent.y * 0.5f);
  draw->PathArcTo(ring, radius, turn, turn + 4.2f, 16);
  draw->PathStroke(IM_COL32(255, 230, 120, 255), 0, 3);
  drawn.push_back({"client/Reload", kReloading, at.x, at.y, extent.x, extent.y});
}

}  // namespace hf::client
