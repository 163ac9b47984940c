// The client's own notice over its window while the room network resumes a dropped
// session: "Reconnecting… N s", N the whole seconds left before it gives up. Not part of
// the game's HUD: the game knows nothing of a resume.
#pragma once

#include <string>
#include <vector>

#include "client/HudRenderer.h"

namespace hf::net {
class RoomClient;
}

namespace hf::client {

std::string ReconnectingText(double secondsLeft);

// Draws the notice when `client` is resuming, and lists it in `drawn`.
void DrawReconnectOverlay(const net::RoomClient* client, float width, float height,
                          std::vector<DrawnText>& drawn);

}  // namespace hf::client
