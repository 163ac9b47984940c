// A set of layers, one bit per layer. Queries take a mask and only see colliders whose
// object's layer is in it. In data files a mask is a number (the bits; -1 is every
// layer) or a list of layer names.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/data/FieldCodec.h"
#include "physics/Layers.h"

namespace hf::physics {

struct LayerMask {
  std::uint32_t value = 0;

  constexpr LayerMask() = default;
  constexpr explicit LayerMask(std::uint32_t bits) : value(bits) {}

  static constexpr LayerMask Nothing() { return LayerMask(0u); }
  static constexpr LayerMask Everything() { return LayerMask(~0u); }
  // The mask of one layer; empty for a number outside 0-31.
  static constexpr LayerMask Layer(int layer) {
    return layer >= 0 && layer < 32 ? LayerMask(1u << layer) : LayerMask();
  }
  // The mask of the named layers; unknown names add nothing.
  static LayerMask GetMask(std::initializer_list<std::string_view> names);

  constexpr bool Contains(int layer) const { return (value & Layer(layer).value) != 0; }
  constexpr bool empty() const { return value == 0; }

  friend constexpr LayerMask operator|(LayerMask a, LayerMask b) {
    return LayerMask(a.value | b.value);
  }
  friend constexpr LayerMask operator&(LayerMask a, LayerMask b) {
    return LayerMask(a.value & b.value);
  }
  friend constexpr LayerMask operator~(LayerMask a) { return LayerMask(~a.value); }
  friend constexpr bool operator==(LayerMask a, LayerMask b) = default;
};

inline constexpr LayerMask kAllLayers = LayerMask::Everything();
// What rays see unless told otherwise: every layer but "IgnoreRaycast".
inline constexpr LayerMask kDefaultRaycastLayers = ~LayerMask::Layer(layers::kIgnoreRaycast);

}  // namespace hf::physics

namespace hf::engine {

template <>
struct FieldCodec<physics::LayerMask> {
  static bool Read(const Json& j, physics::LayerMask& out, const FieldReader& r);
};

}  // namespace hf::engine
