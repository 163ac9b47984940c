// What the HUD shows of the local player's weapons beyond its widgets: a frame around the
// slot of the weapon in hand, and a reload cue under the crosshair while the weapon
// reloads. Read from the game each frame; each is noted among the drawn texts.
#pragma once

#include <vector>

#include "client/HudRenderer.h"

namespace hf::engine {
class App;
}

namespace hf::client {

void DrawHudCues(engine::App& app, const HudRenderer& hud, float width, float height,
                 std::vector<DrawnText>& drawn);

}  // namespace hf::client
