// The UDP transport, on ENet. Channel 0 is reliable, channel 1 unreliable-sequenced.
// IPv4 only.
//
// Not thread-safe: each transport must be used from one thread (different transports
// may live on different threads). Poll never blocks; Wait blocks on the socket (to the
// millisecond, rounded up); Send only queues, and the packets leave on the next Poll or
// Flush. Destruction disconnects every peer after its queued
// packets and blocks for up to 200 ms so the goodbyes get through.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "net/transport/Transport.h"
#include "net/transport/TransportLimits.h"
#include "net/transport/UdpReceiveBuffer.h"

namespace hf::net {

// How long a silent peer is given before it counts as gone.
inline constexpr std::uint32_t kEnetPeerTimeoutMs = 5000;

// ENet numbers peers with 12 bits.
inline constexpr std::size_t kEnetMaxPeers = 4095;
// Connections a listening host takes beyond what its server admits, so that a peer over
// the server's limit still gets in far enough to be told that the server is full.
inline constexpr std::size_t kEnetPeerHeadroom = 64;
inline constexpr std::size_t kMaxServerPeers = kEnetMaxPeers - kEnetPeerHeadroom;
inline std::size_t EnetPeersFor(std::size_t serverPeers) {
  return std::min(serverPeers + kEnetPeerHeadroom, kEnetMaxPeers);
}

// A server on `host` ("0.0.0.0" for every interface, "127.0.0.1", a host name) and
// `port`; port 0 binds an ephemeral port, reported through `boundPort`. Its socket asks
// for `receiveBufferBytes` of receive buffer (what it got is in stats()). Null, with
// `error` set, when the address cannot be bound or maxPeers is out of range.
std::unique_ptr<Transport> ListenEnet(const std::string& host, std::uint16_t port,
                                      std::size_t maxPeers, std::string& error,
                                      std::uint16_t* boundPort = nullptr,
                                      std::size_t receiveBufferBytes = kDefaultServerReceiveBuffer);

// A client that starts connecting at once; Poll reports Connected, or Disconnected
// when nobody answers within kEnetPeerTimeoutMs. Send fails until Connected. A host
// name is resolved here, which may block. Null, with `error` set, when the address
// cannot be resolved.
std::unique_ptr<Transport> ConnectEnet(const std::string& host, std::uint16_t port,
                                       std::string& error);

}  // namespace hf::net
