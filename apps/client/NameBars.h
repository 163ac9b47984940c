// The name bars over the other players: drawn before the HUD, so that every HUD panel
// covers them, only for a player whose head the camera can see (scenery in between hides
// the bar), and in the colour of the player's side.
#pragma once

#include <vector>

#include "client/HudRenderer.h"
#include "engine/math/Types.h"

namespace hf::engine {
class App;
}

namespace hf::client {

struct SeenPlayer;

// What the last scene frame saw: from where, through which projection, which players.
struct PlayersInView {
  const std::vector<SeenPlayer>& players;
  engine::Matrix4 viewProjection;
  engine::Vector3 eye;
};

// Whether nothing but players stands between `eye` and `point` (triggers such as water
// do not count).
bool InSight(engine::App& app, const engine::Vector3& eye, const engine::Vector3& point);

// Draws the bars of the players in view, noting each among `drawn`.
void DrawNameBars(engine::App& app, const PlayersInView& view, float width, float height,
                  std::vector<DrawnText>& drawn);

// A frame's HUD as the person sees it: the name bars, the HUD's widgets over them, then
// the weapon cues; `drawn` is refilled with every text drawn, in drawing order.
void DrawHudOverlay(engine::App& app, HudRenderer& hud, const PlayersInView& view, float width,
                    float height, bool acceptMouse, std::vector<DrawnText>& drawn);

}  // namespace hf::client
