// What one room-network server accepts from its peers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "net/codec/CustomTypes.h"
#include "net/protocol/Messages.h"

namespace hf::net {

// The decoder settings a client reads the server with: the server refuses whatever a
// client would refuse, so nothing it stores or relays is unreadable for anyone.
inline DecodeContext ClientDecodeContext() {
  DecodeContext c;
  c.custom = &custom_types::Accepts;
  return c;
}

struct ServerLimits {
  // Below the transport's own ceiling (ENet's 4095), so a peer over it still connects
  // and is told that the server is full.
  std::size_t maxPeers = 4000;
  std::size_t maxPeersPerAddress = 256;
  std::size_t maxRooms = 1024;
  std::uint8_t maxPlayersPerRoom = 64;      // also the size of a room created with 0
  std::size_t maxPropertiesPerScope = 256;  // keys of one room or one player
  std::size_t maxInstancesPerRoom = kMaxInstancesPerRoom;  // what joiners can be sent
  // The longest a room may keep the slot of a player whose connection dropped; a room
  // asking for more gets this.
  std::uint32_t maxPlayerTtlMs = 300'000;
  // Room messages kept per slot for a session that resumes (those it missed); a slot
  // whose session missed more is refused its resume (its TTL runs out as without one).
  std::size_t resumeKeptBytes = 1024 * 1024;
  std::size_t maxMessagesPerPacket = 1024;
  int strikesBeforeDrop = 5;  // undecodable messages a peer may send before it is dropped
  // A connection that has not said Hello by then is dropped.
  std::int64_t handshakeTimeoutUs = 5'000'000;
  // Per peer, as token buckets: a sustained rate and the burst above it. A real match
  // stays far below both (a player sends a few calls and a few KiB a second); a peer
  // over either is told so and dropped.
  double rpcsPerSecond = 200, rpcBurst = 1000;
  double bytesPerSecond = 512.0 * 1024, byteBurst = 4.0 * 1024 * 1024;
  // What a member makes the server send: each byte it sends counts once for every other
  // active member of its room, as a token bucket; a member over it is dropped. An honest
  // player in a full room of 64 makes a few hundred KiB a second of it.
  double fanOutBytesPerSecond = 2.0 * 1024 * 1024, fanOutBurst = 8.0 * 1024 * 1024;
  // Stream bytes a second relayed to one member, shared equally between the others in
  // its room: a sender past its share of a receiver has its streams to that receiver
  // skipped until the share refills (streams are unreliable and the next write replaces
  // them), so one member cannot fill another's link.
  double streamDownlinkBytesPerSecond = 256.0 * 1024;
  // Reliable bytes waiting for one peer to take them in (what the server queued and the
  // transport still holds); past it the peer cannot keep up and is dropped. Well above a
  // worst-case join snapshot plus a worst-case room list.
  std::size_t maxQueuedBytes = 32u * 1024 * 1024;
  // A room whose hosted member runs stays open this long once its last player has left,
  // its clock and rounds going on, so that players who lost their connection come back to
  // the same match; 0 closes it at once, as a room without one is.
  std::int64_t emptyHostedRoomKeepUs = 60'000'000;
  DecodeContext decode = ClientDecodeContext();
};

}  // namespace hf::net
