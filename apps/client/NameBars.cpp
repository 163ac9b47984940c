/*
 * Places a name over each visible player and composes the frame's whole HUD. DrawHudOverlay
 * empties the text list, then runs the name bars, the widgets and the cues in that order, so later
 * layers paint over earlier ones. DrawNameBars projects each player's bar point to pixels and asks
 * InSight, which casts a ray through the physics scene, whether to show it.
 */
#include "client/NameBars.h"

#include <algorithm>

#include <imgui.h>

#include "client/HudCues.h"
#include "client/SceneRenderer.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/core/GameExtensions.h"
#include "game/match/GameData.h"
#include "physics/Physics.h"

namespace hf::client {
namespace {

bool PartOfPlayer(const engine::GameObject& object) {
  for (const engine::Transform* t = &object.transform(); t; t = t->parent()) {
    const std::string& tag = t->gameObject().tag();
    if (tag == "Human" || tag == "Zombie") return true;
  }
  return false;
}

ImU32 ToImColor(const engine::Color& c) {
  // Clamping first keeps colours brighter than 1 from overflowing a byte; adding 0.5 rounds, so
  // 0.5 becomes 128.
  auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), 255);
}

}  // namespace

bool InSight(engine::App& app, const engine::Vector3& eye, const engine::Vector3& point) {
  engine::AppScope scope(app);
  engine::Vector3 along = point - eye;
  float distance = glm::length(along);
  // Returns before the division by `distance` below, which a zero length would spoil.
  if (distance < 1e-3f) return true;
  for (const physics::RaycastHit& hit :
       physics::Physics::RaycastAll(eye, along / distance, distance,
                                    physics::kDefaultRaycastLayers,
                                    physics::TriggerInteraction::Ignore)) {
    const engine::GameObject* o = hit.gameObject();
    // Looks past players at every hit, since a wall may stand behind a player who is nearer the
    // eye.
    if (o && !PartOfPlayer(*o)) return false;
  }
  return true;
}

void DrawNameBars(engine::App& app, const PlayersInView& view, float width, float height,
                  std::vector<DrawnText>& drawn) {
  // The sides' colours of the game's data, as the scoreboard and the kill feed use them.
  ImU32 human = IM_COL32(150, 190, 255, 255), zombie = IM_COL32(140, 255, 120, 255);
  {
    engine::AppScope scope(app);
    if (const GameData* data = GameExtensions::GameData()) {
      human = ToImColor(data->humanColor);
      zombie = ToImColor(data->zombieColor);
    }
  }
  ImDrawList* draw = ImGui::GetBackgroundDrawList();
  for (const SeenPlayer& p : view.players) {
    glm::vec4 clip = view.viewProjection * glm::vec4(p.bar, 1.0f);
    // A point behind the camera has a negative w and would project mirrored onto the window.
    if (clip.w <= 0.1f) continue;
    if (!InSight(app, view.eye, p.head)) continue;
    float x = (clip.x / clip.w * 0.5f + 0.5f) * width;
    // Window y grows downwards, so clip y of 1 maps to 0 and -1 to `height`.
    float y = (0.5f - clip.y / clip.w * 0.5f) * height;
    ImVec2 size = ImGui::CalcTextSize(p.name.c_str());
    ImVec2 at(x - size.x * 0.5f, y - size.y);
    draw->AddRectFilled(ImVec2(at.x - 3, at.y - 1), ImVec2(at.x + size.x + 3, at.y + size.y + 1),
                        IM_COL32(0, 0, 0, 140));
    draw->AddText(at, p.zombie ? zombie : human, p.name.c_str());
    drawn.push_back({"client/NameBar", p.name, at.x, at.y, size.x, size.y});
  }
}

void DrawHudOverlay(engine::App& app, HudRenderer& hud, const PlayersInView& view, float width,
                    float height, bool acceptMouse, std::vector<DrawnText>& drawn) {
  // DrawNameBars only appends, so last frame's texts must go first.
  drawn.clear();
  DrawNameBars(app, view, width, height, drawn);
  hud.Draw(app, width, height, acceptMouse);
  drawn.insert(drawn.end(), hud.texts().begin(), hud.texts().end());
  DrawHudCues(app, hud, width, height, drawn);
}

}  // namespace hf::client
