// What one room-network server accepts from its peers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/protocol/Messages.h"

namespace hf::net {

struct ServerLimits {
  std::size_t maxPeers = 4095;  // ENet's own ceiling
  std::size_t maxRooms = 1024;
  std::uint8_t maxPlayersPerRoom = 64;      // also the size of a room created with 0
  std::size_t maxPropertiesPerScope = 256;  // keys of one room or one player
  std::size_t maxInstancesPerRoom = kMaxInstancesPerRoom;  // what joiners can be sent
  std::size_t maxMessagesPerPacket = 1024;
  int strikesBeforeDrop = 5;  // undecodable messages a peer may send before it is dropped
  DecodeContext decode;
};

}  // namespace hf::net
