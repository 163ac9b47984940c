/*
 * Keeps the layer names in a compile-time table indexed by layer number, which LayerToName reads
 * directly and NameToLayer searches from 0 upwards. Slots that get no name stay empty views.
 */
#include "physics/Layers.h"

#include <array>

namespace hf::physics {

namespace {
constexpr std::array<std::string_view, kLayerCount> kNames = [] {
  std::array<std::string_view, kLayerCount> names{};
  names[layers::kDefault] = "Default";
  names[layers::kTransparentFX] = "TransparentFX";
  names[layers::kIgnoreRaycast] = "IgnoreRaycast";
  names[layers::kWater] = "Water";
  names[layers::kUI] = "UI";
  names[layers::kLocalPlayer] = "LocalPlayer";
  names[layers::kHumanHitBox] = "HumanHitBox";
  names[layers::kZombieHitBox] = "ZombieHitBox";
  names[layers::kLocalWeapon] = "LocalWeapon";
  return names;
}();
}  // namespace

std::string_view LayerToName(int layer) {
  if (layer < 0 || layer >= kLayerCount) return {};
  return kNames[static_cast<std::size_t>(layer)];
}

int NameToLayer(std::string_view name) {
  // Unnamed slots are empty too, so without this test an empty name would match layer 3.
  if (name.empty()) return -1;
  for (int i = 0; i < kLayerCount; ++i) {
    if (kNames[static_cast<std::size_t>(i)] == name) return i;
  }
  return -1;
}

}  // namespace hf::physics
