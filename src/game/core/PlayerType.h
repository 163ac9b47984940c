// Which side a player is on; sent over the network as its one-byte value.
#pragma once

#include <cstdint>

namespace hf {

enum class PlayerType : std::uint8_t { Spectator = 0, Human = 1, Zombie = 2 };

}  // namespace hf
