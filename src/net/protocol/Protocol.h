// The room network's messages. A packet is a run of messages, each framed as
// [operation: u8][body length: varint][body]; the body layouts are in Messages.h and
// docs/room-network-wire-format.md. Clients and server agree on kProtocolVersion in the
// handshake, before anything else is read. Hello, Welcome and Error keep their layout
// in every version, so peers of different versions can still tell each other so.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "net/codec/WireReader.h"
#include "net/codec/WireWriter.h"

namespace hf::net {

// 2: packed stream values and delta view ids in Serialize and SerializeEvent.
// 3: stream values that stand on an earlier value of their write or on the last write.
// 4: views of a stream message run to its end (no count), relay times take 16 bits of
//    milliseconds, and a player's stream leaves out what its copies rebuild.
// 5: sessions resume: a joiner gets a secret for its slot, and a new connection that
//    presents it within the room's player TTL takes the slot back (Resume).
//    And a fleet of servers: Redirect to the server that hosts a room, RedeemTicket
//    there.
//    And a hosted member holds a player's streams back from the room (HoldStream).
//    And each held call carries the round trip the server measured to its sender, and
//    time responses say how long the server held the request.
inline constexpr std::uint32_t kProtocolVersion = 5;

// Views of network-instantiated objects get ids actor * kViewsPerActor + n (n from 1);
// ids below kViewsPerActor belong to scene objects, which the master client owns.
inline constexpr std::int32_t kViewsPerActor = 1000;

// The actor number of a room's hosted member (a member the server runs itself, which the
// room does not list): above every player's (at most 255), so it never takes a player's
// number, view ids or place in a spawn deal.
inline constexpr std::int32_t kHostedActor = 256;

enum class Op : std::uint8_t {
  // client -> server
  Hello = 1, JoinLobby, CreateRoom, JoinRoom, LeaveRoom, SetRoomProps, SetPlayerProps,
  SetNickname, SetMaster, Rpc, Serialize, Instantiate, Destroy, DestroyAll, LoadScene,
  TimeRequest,
  // A hosted member's verdict on a call it was asked to judge, and its removal of a
  // player from its room (both refused from any other peer).
  Verdict, RemovePlayer,
  // A new connection takes back the slot its player's lost connection held.
  Resume,
  // The ticket a Redirect gave, presented to the server it sent the client to.
  RedeemTicket,
  // A hosted member's hold on a player's streams (refused from any other peer).
  HoldStream,
  // server -> client
  Welcome = 64, Error, LobbyJoined, RoomList, RoomJoined, JoinFailed, LeftRoom,
  PlayerJoined, PlayerLeft, RoomPropsChanged, PlayerPropsChanged, NicknameChanged,
  MasterChanged, RpcEvent, SerializeEvent, Instantiated, Destroyed, DestroyedAll,
  SceneChanged, TimeResponse,
  // Pages of a message too large for one packet; each comes right before the message it
  // belongs to, which completes it.
  RoomListPage, RoomPlayersPage,
  // To a room's hosted member only: a call held until it passes or refuses it, and the
  // account a player was admitted for.
  JudgeCall, MemberAccount,
  // Session resume: the slot's secret (after a join snapshot), the answer to a Resume,
  // and what the others hear of a player whose link dropped and came back.
  SessionSecret, Resumed, PlayerPaused, PlayerResumed,
  // The room asked for is hosted by another server of the fleet: go there with a ticket.
  Redirect,
};

const char* OpName(Op op);
// Room messages, both ways: what each side counts from a join's SessionSecret on and
// keeps for a while, so a resumed session sends again exactly what the other side
// missed. Handshake, lobby, time, stream and session messages are not among them.
bool IsRoomMessage(Op op);
bool IsClientOp(std::uint8_t op);
bool IsServerOp(std::uint8_t op);

// Appends framed messages to one packet.
class PacketBuilder {
 public:
  // Writes one message: `body` fills in its fields.
  template <class Body>
  void Add(Op op, const Body& body) {
    bytes_.push_back(static_cast<std::uint8_t>(op));
    scratch_.clear();
    WireWriter w(scratch_);
    body.Write(w);
    WireWriter(bytes_).Blob(scratch_);
  }
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> Take() {
    std::vector<std::uint8_t> out;
    out.swap(bytes_);
    return out;
  }
  void Clear() { bytes_.clear(); }
  // Adds messages framed elsewhere.
  void Append(std::span<const std::uint8_t> framed) { bytes_.insert(bytes_.end(), framed.begin(), framed.end()); }
  // Keeps the first `n` bytes (drops the messages after them).
  void Truncate(std::size_t n) { bytes_.resize(n); }
  // Drops the first `n` bytes (messages already sent on their own).
  void EraseFront(std::size_t n) { bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n)); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::uint8_t> scratch_;
};

// Splits a packet into its messages and hands each (op, body) to `handle`, stopping at
// the first framing fault. Returns "" when the whole packet was well framed, else why.
std::string ForEachMessage(std::span<const std::uint8_t> packet, std::size_t maxMessages,
                           const std::function<void(std::uint8_t op, WireReader& body)>& handle);

}  // namespace hf::net
