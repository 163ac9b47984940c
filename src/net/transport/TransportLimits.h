// Size limits every transport enforces the same way, so code tested over loopback
// behaves the same over ENet.
#pragma once

#include <cstddef>

namespace hf::net {

// The largest reliable packet a transport accepts; a bigger one is refused at Send and,
// over ENet, dropped on receipt (the host's maximumPacketSize).
inline constexpr std::size_t kMaxReliablePacket = std::size_t{1} << 20;

}  // namespace hf::net
