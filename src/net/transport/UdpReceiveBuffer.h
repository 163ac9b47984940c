// The receive buffer of a server's UDP socket: how much the kernel holds for it
// between two polls, and how many datagrams it has dropped because that was full.
// ENet asks for 256 KiB, which a busy server's burst of stream writes overflows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hf::net {

// A server's default: a few hundred milliseconds of a full server's traffic.
inline constexpr std::size_t kDefaultServerReceiveBuffer = 8u << 20;

// Asks the kernel for `bytes` of receive buffer on `fd`, past its usual ceiling where
// the process may (as root), and returns what it granted in the same terms (the kernel
// reports twice that, the rest being its own bookkeeping); 0 when it cannot be read.
std::size_t SetReceiveBuffer(int fd, std::size_t bytes);

// Datagrams the kernel dropped on `fd` since it was opened because the receive buffer
// was full; 0 when the kernel does not say.
std::uint64_t KernelDrops(int fd);

}  // namespace hf::net
