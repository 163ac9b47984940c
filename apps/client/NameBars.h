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

class SceneRenderer;

// Whether nothing but players stands between `eye` and `point` (triggers such as water
// do not count).
bool InSight(engine::App& app, const engine::Vector3& eye, const engine::Vector3& point);

// Draws the bars of the players the last scene frame saw, noting each among `drawn`.
void DrawNameBars(engine::App& app, const SceneRenderer& scene, float width, float height,
                  std::vector<DrawnText>& drawn);

}  // namespace hf::client
