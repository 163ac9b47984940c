// The bodies of the room network's messages (see Protocol.h for the framing). Each has
// Write and Read; Read fails the reader with a reason on anything malformed, including
// bytes left over at the end of the body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Types.h"
#include "net/codec/ValueWire.h"

namespace hf::net {

// The most network-instantiated objects a room keeps for late joiners.
inline constexpr std::size_t kMaxInstancesPerRoom = 4096;
// Views of one network-instantiated object; with kMaxInstancesPerRoom and the name limit
// this bounds what a late joiner is sent (docs/room-network-wire-format.md, "Limits").
inline constexpr std::size_t kMaxViewsPerObject = 32;
// What one room's or one player's properties may take on the wire (keys and values).
inline constexpr std::size_t kMaxRoomPropertyBytes = 64 * 1024;
inline constexpr std::size_t kMaxPlayerPropertyBytes = 8 * 1024;
// What the lobby-listed subset of one room's properties may take: every lobby member is
// sent every room's listed properties on each change, so they stay small.
inline constexpr std::size_t kMaxListedPropertyBytes = 2 * 1024;
// Lists and snapshots are split into messages of at most this many bytes, well inside a
// reliable packet.
inline constexpr std::size_t kMaxPageBytes = 256 * 1024;

struct DecodeContext {
  ValueLimits limits;
  CustomCheck custom = nullptr;  // the client checks registered custom types
  std::size_t maxName = 256;     // room names, nicknames, method and template names
  std::size_t maxItems = 1024;   // players, rooms, views in one message
  std::size_t maxInstances = kMaxInstancesPerRoom;  // cached objects in a RoomJoined
};

enum class RpcTarget : std::uint8_t { All = 0, Others = 1, MasterClient = 2, Player = 3 };

enum class ErrorCode : std::uint8_t {
  None = 0, BadMessage, NotAllowed, RoomFull, RoomNotFound, RoomClosed, NameTaken,
  InvalidName, AlreadyInRoom, NotInRoom, TooManyRooms, VersionMismatch, ServerFull,
  NotAdmitted,
  SessionUnknown,
  TicketRefused,
};
const char* ErrorCodeName(ErrorCode code);

struct EmptyMsg {
  void Write(WireWriter&) const {}
  bool Read(WireReader& r, const DecodeContext&) { return r.ok(); }
};

// The ticket is optional and goes last: a Hello without one is the same bytes as before
// tickets existed.
inline constexpr std::size_t kMaxHelloTicket = 512;
struct HelloMsg {
  std::uint32_t protocol = 0;
  std::string gameVersion, nickname;
  std::string ticket = {};  // empty: none
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct WelcomeMsg {
  std::int64_t serverTimeUs = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct ErrorMsg {
  std::uint8_t op = 0;  // the operation that was refused
  ErrorCode code = ErrorCode::None;
  std::string message;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// A room's stream ticks a second: every client of the room writes its streams this often.
inline constexpr std::uint8_t kDefaultStreamRate = 10;
bool IsRoomStreamRate(std::uint8_t rate);  // 10, 20 or 30

struct CreateRoomMsg {
  std::string name;
  std::uint8_t maxPlayers = 0;  // 0: the server's limit
  bool open = true, visible = true;
  std::uint32_t playerTtlMs = 0;  // how long a player who leaves as inactive keeps a slot
  ValueDict props;
  std::vector<std::string> lobbyKeys;
  ValueDict playerProps;
  std::uint8_t streamRate = 0;  // stream ticks a second: 0 (the default, 10), 10, 20 or 30
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct JoinRoomMsg {
  std::string name;
  ValueDict playerProps;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct LeaveRoomMsg {
  bool becomeInactive = false;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// SetRoomProps / RoomPropsChanged (actor: the writer) and SetPlayerProps /
// PlayerPropsChanged (actor: whose properties). A null value removes its key.
struct PropsMsg {
  std::int32_t actor = 0;
  ValueDict props;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct NicknameMsg {
  std::int32_t actor = 0;
  std::string nickname;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct ActorMsg {
  std::int32_t actor = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct RpcMsg {
  std::int32_t view = 0;
  std::string method;
  RpcTarget target = RpcTarget::All;
  std::int32_t targetActor = 0;  // for RpcTarget::Player
  ValueArray args;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct RpcEventMsg {
  std::int32_t sender = 0;
  std::int64_t serverTimeUs = 0;
  std::int32_t view = 0;
  std::string method;
  ValueArray args;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// A remote call the server holds for the room's hosted member to judge: the call as its
// targets would get it, with where it was going.
struct JudgeCallMsg {
  std::uint32_t id = 0;
  RpcTarget target = RpcTarget::All;
  std::int32_t targetActor = 0;
  std::int64_t senderRoundTripUs = 0;  // as the server measured it; 0: not yet
  RpcEventMsg call;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// The account a player's connection was admitted for, told to the room's hosted member
// only, right before the player's record (PlayerJoined, or the join snapshot).
struct MemberAccountMsg {
  std::int32_t actor = 0;
  std::string account;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// The hosted member's verdict on a held call: passed on to its targets, or to nobody.
struct VerdictMsg {
  std::uint32_t id = 0;
  bool pass = false;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// A hosted member removes a player from the room, with the reason it is told.
struct RemovePlayerMsg {
  std::int32_t actor = 0;
  std::string reason;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// One view's stream write: all of its values (a full write), or only those that changed
// lately (a delta write, which the receiver completes from the writes before it; see
// docs/room-network-wire-format.md, "Streams"). Read keeps the bytes the write came in
// (`packed`), and Write sends those when present, so a relay passes the sender's packing
// on unchanged instead of rounding rounded values again.
struct ViewStream {
  ViewStream() = default;
  ViewStream(std::int32_t id, ValueArray v) : view(id), values(std::move(v)) {}
  std::int32_t view = 0;
  ValueArray values;       // a full write's values, or a delta write's changed ones
  bool delta = false;
  std::uint32_t slots = 0;   // a delta write: how many values the full write has
  std::uint64_t changed = 0; // a delta write: bit i set when `values` holds value i
  std::vector<std::uint8_t> packed;
  // Read: the values that name an earlier one of the write (nulls in `values` until the
  // receiver completes the write), by slot.
  std::vector<StreamRef> refs;
};

// Fills `stream.packed` (head and values) from the complete write `full` the stream was
// made of, so that its values may name others of the write, sent or not, and, in a delta
// write, stand on `recent`: the writes before it, one of which the receiver completed.
void PackViewStream(ViewStream& stream, const ValueArray& full, std::span<const ValueArray> recent = {});

// The most values a delta write covers (its change mask is one varint).
inline constexpr std::uint32_t kMaxDeltaSlots = 63;

struct SerializeMsg {
  SerializeMsg() = default;
  explicit SerializeMsg(std::vector<ViewStream> v, std::uint16_t s = 0) : views(std::move(v)), seq(s) {}
  std::vector<ViewStream> views;
  std::uint16_t seq = 0;  // the sender's count of stream ticks, wrapping; its low 8 bits go out
  // Not sent: the sender, whose view ids go out counted from its first (actor *
  // kViewsPerActor). Read leaves them counted from 0; WithSender rebases them.
  std::int32_t actor = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
  // Sets `actor` and the ids Read left relative to 0; false when one is out of range.
  bool WithSender(std::int32_t sender);
};

// A hosted member holds a player's streams back from the room's other members (`hold`),
// or lets them through again. With a hold come the writes the others are to see instead
// of what they were sent last: full writes of the player's views, at tick `seq`.
struct HoldStreamMsg {
  std::int32_t actor = 0;
  bool hold = false;
  std::uint16_t seq = 0;
  std::vector<ViewStream> restore;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// A relayed stream's server time travels as the low 16 bits of the server's clock in
// milliseconds (Read leaves that, in microseconds); the receiver, whose network time
// follows the server's, takes the time nearest its own that ends in those bits.
inline constexpr std::int64_t kRelayTimeWrapMs = 65536;
std::int64_t UnwrapRelayTimeUs(std::int64_t wrappedUs, std::int64_t nowUs);

struct SerializeEventMsg {
  SerializeEventMsg() = default;
  SerializeEventMsg(std::int32_t from, std::int64_t timeUs, std::vector<ViewStream> v, std::uint16_t s = 0)
      : sender(from), serverTimeUs(timeUs), views(std::move(v)), seq(s) {}
  std::int32_t sender = 0;
  std::int64_t serverTimeUs = 0;
  std::vector<ViewStream> views;
  std::uint16_t seq = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct InstantiateMsg {
  std::int32_t owner = 0;  // set by the server; ignored from clients
  std::string templateName;
  engine::Vector3 position{0.0f};
  engine::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<std::int32_t> viewIds;  // every view of the object, in hierarchy order
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct ViewMsg {
  std::int32_t view = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct SceneMsg {
  std::string scene;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// The client also hands back the server time of the last answer it had and how long it
// held it, so the server measures the round trip to each client itself.
struct TimeRequestMsg {
  std::int64_t clientTimeUs = 0;
  std::int64_t echoServerTimeUs = 0;  // 0: no answer yet
  std::int64_t heldUs = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct TimeResponseMsg {
  std::int64_t clientTimeUs = 0, serverTimeUs = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct RoomListEntry {
  std::string name;
  ValueDict props;  // the lobby-visible ones
  std::uint8_t players = 0, maxPlayers = 0;
  bool open = true;
  friend bool operator==(const RoomListEntry&, const RoomListEntry&) = default;
};

// RoomList, and RoomListPage: part of a list that the next RoomList completes.
struct RoomListMsg {
  std::vector<RoomListEntry> rooms;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct PlayerInfo {
  std::int32_t actor = 0;
  std::string nickname;
  ValueDict props;
  bool inactive = false;
};

// Players of a join snapshot that did not fit its RoomJoined, which follows.
struct RoomPlayersPageMsg {
  std::vector<PlayerInfo> players;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// The snapshot a joiner is sent; its cached objects follow as Instantiated messages.
struct RoomJoinedMsg {
  std::string name;
  std::uint8_t maxPlayers = 0;
  bool open = true, visible = true;
  std::uint8_t streamRate = kDefaultStreamRate;
  std::int32_t localActor = 0, masterActor = 0;
  ValueDict props;
  std::vector<std::string> lobbyKeys;
  std::vector<PlayerInfo> players;  // everyone, the joiner included
  std::string scene;
  std::vector<InstantiateMsg> instantiations;  // in creation order
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct JoinFailedMsg {
  bool wasCreate = false;
  ErrorCode code = ErrorCode::None;
  std::string message;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct PlayerJoinedMsg {
  PlayerInfo player;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct PlayerLeftMsg {
  std::int32_t actor = 0;
  bool inactive = false;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// A resume secret's size on the wire: 32 random bytes (a reader takes 16 to 64).
inline constexpr std::size_t kSessionSecretBytes = 32;

// The secret of the joiner's slot and how long the slot waits for it after a lost
// connection; it comes after the join snapshot, and room messages are counted from it.
struct SessionSecretMsg {
  std::vector<std::uint8_t> secret;
  std::uint32_t playerTtlMs = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// A new connection asks for its slot back: the room, the slot's secret and how many
// room messages it has taken in since the secret.
struct ResumeMsg {
  std::string room;
  std::vector<std::uint8_t> secret;
  std::uint64_t received = 0;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// The room a client asked to create or join lives on another server of the fleet: the
// client connects to `address` (host:port) and presents `ticket` there, which creates or
// joins the room as asked here.
struct RedirectMsg {
  std::string address;
  std::string ticket;
  std::string room;
  bool wasCreate = false;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// The slot is back: its actor, how many of the client's room messages the server had
// handled (the client sends the rest again), and the slot's next secret. The room
// messages the client missed follow.
struct ResumedMsg {
  std::int32_t actor = 0;
  std::uint64_t received = 0;
  std::vector<std::uint8_t> secret;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

struct RedeemTicketMsg {
  std::string ticket;
  void Write(WireWriter& w) const;
  bool Read(WireReader& r, const DecodeContext& c);
};

// Reads a whole message body of type M; false (reader failed) when anything is wrong
// or bytes are left over.
template <class M>
bool ReadBody(WireReader& r, M& msg, const DecodeContext& c) {
  msg.Read(r, c);
  if (r.ok() && !r.atEnd()) r.Fail("bytes left over after the message");
  return r.ok();
}

}  // namespace hf::net
