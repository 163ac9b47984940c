/*
 * Builds layer masks from names and reads them from data fields. Both name paths go through
 * NameToLayer and OR single-layer masks together, but GetMask skips an unknown name while the data
 * read fails on it.
 */
#include "physics/LayerMask.h"

#include <string>

#include "physics/Layers.h"

namespace hf::physics {

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
  LayerMask mask;
  // An unknown name gives -1, which Layer turns into an empty mask, so the OR changes nothing.
  for (std::string_view n : names) mask = mask | Layer(NameToLayer(n));
  return mask;
}

}  // namespace hf::physics

namespace hf::engine {

bool FieldCodec<physics::LayerMask>::Read(const Json& j, physics::LayerMask& out,
                                          const FieldReader& r) {
  if (j.is_number_integer()) {
    // Negative numbers are the two's complement bits of a 32-bit mask (-1: every layer).
    if (j.is_number_unsigned()) {
      auto v = j.get<unsigned long long>();
      if (v > 0xFFFFFFFFull)
        return r.Fail("layer mask " + std::to_string(v) + " has more than 32 bits");
      out = physics::LayerMask(static_cast<std::uint32_t>(v));
      return true;
    }
    auto v = j.get<long long>();
    if (v < -2147483648LL)
      return r.Fail("layer mask " + std::to_string(v) + " has more than 32 bits");
    // Going through a signed 32-bit value keeps the bit pattern: -2 becomes 0xFFFFFFFE, every
    // layer but 0.
    out = physics::LayerMask(static_cast<std::uint32_t>(static_cast<std::int32_t>(v)));
    return true;
  }
  if (!j.is_array()) {
    return r.Fail(std::string("expected a layer mask (a number or a list of layer names), found ") +
                  JsonKindName(j));
  }
  physics::LayerMask mask;
  bool ok = true;
  // A bad entry is reported at its own index and the loop goes on, so one read reports them all.
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& item = j[i];
    if (!item.is_string()) {
      ok = r.At(i).Fail(std::string("expected a layer name, found ") + JsonKindName(item));
      continue;
    }
    int layer = physics::NameToLayer(item.get<std::string>());
    if (layer < 0) {
      ok = r.At(i).Fail("unknown layer '" + item.get<std::string>() + "'");
      continue;
    }
    mask = mask | physics::LayerMask::Layer(layer);
  }
  // A list with any bad entry leaves the caller's mask untouched.
  if (ok) out = mask;
  return ok;
}

}  // namespace hf::engine
