// The HUD's pictures drawn as our own vector silhouettes, by the texture name a sprite
// gives ("icons/Ak47", "icons/DamageArrow"): a weapon side on, pointing right, or the
// damage arrow pointing up, fitted into the widget's four corners (so they turn with it).
#pragma once

#include <string>

#include <imgui.h>

namespace hf::client {

// Draws the picture of `texture` into the quad (lower-left, lower-right, upper-right,
// upper-left as drawn) in `colour`; false for a texture it has no drawing of.
bool DrawIcon(ImDrawList& draw, const std::string& texture, const ImVec2 corner[4], ImU32 colour);

}  // namespace hf::client
