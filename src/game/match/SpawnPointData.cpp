/*
 * Packs a spawn record into two bytes and back, so player 5 at point 17 travels as 5, 17; other
 * payload lengths are refused.
 */
#include "game/match/SpawnPointData.h"

#include "net/codec/CustomTypes.h"

namespace hf {

void SpawnPointData::Register() {
  net::RegisterCustomType<SpawnPointData>(kTypeCode, "SpawnPointData", &Serialize, &Deserialize);
}

engine::Bytes SpawnPointData::Serialize(const SpawnPointData& data) {
  return {data.playerId, data.spawnId};
}

std::optional<SpawnPointData> SpawnPointData::Deserialize(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2) return std::nullopt;
  return SpawnPointData{payload[0], payload[1]};
}

}  // namespace hf
