// A packet transport between one server and its clients. The room network's server and
// client speak only through this, so the same code runs over UDP (ENet) and over the
// in-process loopback used by tests and simulations.
//
// Two channels: `Reliable` delivers every packet once, in send order; `Unsequenced`
// ("unreliable-sequenced") may lose packets and drops any that arrive after a newer one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hf::net {

using PeerId = std::uint32_t;
using Bytes = std::vector<std::uint8_t>;

enum class Channel : std::uint8_t { Reliable = 0, Unsequenced = 1 };

// The most a transport sends in one unsequenced packet without fragmenting it.
inline constexpr std::size_t kMaxUnsequencedPacket = 1200;

struct TransportEvent {
  enum class Type : std::uint8_t { Connected, Disconnected, Received };
  Type type = Type::Received;
  PeerId peer = 0;
  Channel channel = Channel::Reliable;
  Bytes data;
  // When it arrived, on the clock the transport runs on, if the transport knows better
  // than the time of the poll (the loopback does); -1 otherwise.
  std::int64_t arrivalUs = -1;
};

// Packets and bytes are what the caller handed over and took in. The wire figures are the
// datagrams that really crossed the network and their size with the IPv4 and UDP headers
// (kIpUdpHeaderBytes each) and the transport's own protocol (acknowledgements, pings and
// connection traffic included); 0 for a transport without a wire (the loopback).
struct TransportStats {
  std::uint64_t packetsSent = 0, bytesSent = 0;
  std::uint64_t packetsReceived = 0, bytesReceived = 0;
  std::uint64_t datagramsSent = 0, wireBytesSent = 0;
  std::uint64_t datagramsReceived = 0, wireBytesReceived = 0;
  // The socket's receive buffer as the kernel granted it, and the datagrams the kernel
  // dropped because it was full; 0 without a socket.
  std::uint64_t receiveBufferBytes = 0, kernelDrops = 0;
};
inline constexpr std::uint64_t kIpUdpHeaderBytes = 20 + 8;

class Transport {
 public:
  virtual ~Transport() = default;
  // Appends what has happened since the last poll: connections, disconnections and
  // packets, in arrival order. Never blocks.
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
  // Blocks until something may be ready for Poll, for at most `timeoutUs`, or returns
  // early on a signal. A transport with nothing to wait on returns at once, so a
  // caller's loop stays correct (it only spins).
  virtual void Wait(std::int64_t timeoutUs) { (void)timeoutUs; }
  // Queues a packet for `peer`; false when the peer is unknown or gone or the packet
  // cannot be sent on that channel (an unsequenced packet above kMaxUnsequencedPacket).
  virtual bool Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) = 0;
  // Pushes queued packets out now (the server calls it after each pass).
  virtual void Flush() = 0;
  // Closes the connection; the other side learns of it as a Disconnected event. No
  // Disconnected event is reported on this side for a peer it dropped itself.
  virtual void Disconnect(PeerId peer) = 0;
  virtual TransportStats stats() const = 0;
  // Reliable bytes sent to `peer` that it has not taken in yet (unacknowledged over
  // UDP, not yet polled over the loopback); 0 for an unknown peer.
  virtual std::size_t QueuedBytes(PeerId peer) const = 0;
  // The peer's network address without the port ("" when the transport has none), so a
  // server can count connections per address.
  virtual std::string PeerAddress(PeerId peer) const = 0;
};

// A client transport has exactly one peer, the server, under this id. It reports
// Connected once the connection is up, or Disconnected when it fails or is lost.
inline constexpr PeerId kServerPeer = 0;

}  // namespace hf::net
