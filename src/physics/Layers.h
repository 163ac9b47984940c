// The 32 object layers and their names. A GameObject sits on one layer; queries and
// contacts select objects by layer through a LayerMask.
#pragma once

#include <string_view>

namespace hf::physics {

inline constexpr int kLayerCount = 32;

// Layers with fixed meanings. The others are unnamed and free for a game to use by number.
namespace layers {
inline constexpr int kDefault = 0;
inline constexpr int kTransparentFX = 1;
inline constexpr int kIgnoreRaycast = 2;  // left out of the default ray layers
inline constexpr int kWater = 4;
inline constexpr int kUI = 5;
inline constexpr int kLocalPlayer = 8;    // the player this App controls
inline constexpr int kHumanHitBox = 9;    // body parts of other players on the human side
inline constexpr int kZombieHitBox = 10;  // body parts of other players on the zombie side
inline constexpr int kLocalWeapon = 11;   // the first-person weapon of the local player
}  // namespace layers

// The layer's name, or an empty view for an unnamed or out-of-range layer.
std::string_view LayerToName(int layer);
// The layer with that name (exact, case-sensitive), or -1.
int NameToLayer(std::string_view name);

}  // namespace hf::physics
