// One entry of the master's spawn deal: which spawn point (0..29) a player takes in the
// next round. Travels as the room network's custom type 'Z' with a two-byte payload:
// [playerId: low 8 bits of the player's actor number][spawnId].
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/data/Value.h"
#include "engine/data/ValueCodec.h"

namespace hf {

struct SpawnPointData {
  static constexpr std::uint8_t kTypeCode = 'Z';

  std::uint8_t playerId = 0;
  std::uint8_t spawnId = 0;

  // Registers the type with the room network; harmless to repeat.
  static void Register();
  static engine::Bytes Serialize(const SpawnPointData& data);
  // Null unless the payload is exactly two bytes.
  static std::optional<SpawnPointData> Deserialize(std::span<const std::uint8_t> payload);

  friend bool operator==(const SpawnPointData&, const SpawnPointData&) = default;
};

}  // namespace hf

template <>
struct hf::engine::ValueCodec<hf::SpawnPointData> {
  static Value To(const hf::SpawnPointData& v) {
    return Value(CustomValue{hf::SpawnPointData::kTypeCode, hf::SpawnPointData::Serialize(v)});
  }
  static bool From(const Value& v, hf::SpawnPointData& out) {
    const CustomValue* c = v.get<CustomValue>();
    if (!c || c->code != hf::SpawnPointData::kTypeCode) return false;
    auto parsed = hf::SpawnPointData::Deserialize(c->payload);
    if (!parsed) return false;
    out = *parsed;
    return true;
  }
};
