// What a RoomServer that is one node of a fleet shares with the others: its own load and
// room lists go out to a shared directory, the other nodes' come back, and one-time
// tickets carry a client from the node it asked on to the node that hosts its room.
//
// Every call returns at once. An implementation talks to its store on a thread of its
// own, so the relay never waits on the directory; what the store answers is picked up
// by the server on a later pass (TakeView, TakeReplies).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/protocol/Messages.h"

namespace hf::net {

// One node as the directory lists it.
struct FleetNode {
  std::string address;  // host:port that clients connect to
  std::uint32_t protocol = 0;
  std::uint64_t peers = 0, maxPeers = 1, rooms = 0, maxRooms = 1;
  bool candidate = true;  // takes new rooms (false while it drains)
  // How much more the node can take, from 1 (empty) to 0 (full in peers or rooms).
  double Headroom() const;
};

// A node's rooms of one game version, as a lobby lists them.
struct FleetLobby {
  std::string version;
  std::vector<RoomListEntry> rooms;
};

// What this node tells the directory.
struct NodeReport {
  FleetNode node;
  std::vector<FleetLobby> lobbies;
};

// The other live nodes and their rooms.
struct FleetView {
  struct RemoteRoom {
    RoomListEntry entry;
    std::size_t node = 0;  // in `nodes`
    friend bool operator==(const RemoteRoom&, const RemoteRoom&) = default;
  };
  std::vector<FleetNode> nodes;
  std::unordered_map<std::string, std::vector<RemoteRoom>> lobbies;  // by game version
  // The remote room of `version` named `name`, or null.
  const RemoteRoom* Find(const std::string& version, const std::string& name) const;
  // Whether `a` and `b` list the same remote rooms for `version` (either may be null).
  static bool SameRooms(const FleetView* a, const FleetView* b, const std::string& version);
};

// The answer to IssueTicket (ok: `ticket` holds its id) or RedeemTicket (ok: `value`
// holds what was issued); `error` says why not.
struct TicketReply {
  std::uint64_t request = 0;
  bool ok = false;
  std::string ticket;
  std::string value;
  std::string error;
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // This node's newest state; replaces what was reported before.
  virtual void Report(NodeReport report) = 0;
  // The newest view of the fleet when it changed since the last call, else null.
  virtual std::shared_ptr<const FleetView> TakeView() = 0;
  // Stores `value` under a new random ticket that is good for one redemption, briefly.
  virtual void IssueTicket(std::uint64_t request, std::string value) = 0;
  // Takes the ticket's value and consumes the ticket, in one step: a second redemption
  // of the same ticket finds nothing.
  virtual void RedeemTicket(std::uint64_t request, std::string ticket) = 0;
  virtual std::vector<TicketReply> TakeReplies() = 0;
};

}  // namespace hf::net
