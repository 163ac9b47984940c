// Where a player's body position and health stand among the values of its view's
// stream, as its components read them.
#pragma once

#include <cstddef>
#include <optional>

namespace hf::net {
class NetworkView;
}

namespace hf {

struct PlayerStreamSlots {
  std::optional<std::size_t> position, hp;
  std::size_t values = 0;
};

// None when the view carries a component of unknown layout.
std::optional<PlayerStreamSlots> FindPlayerStreamSlots(const net::NetworkView& view);

}  // namespace hf
