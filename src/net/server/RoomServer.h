// The room-network server: handshakes with a game version, one lobby per version with
// its room list, rooms with properties, players with actor numbers, the master client,
// relayed remote calls and serialize streams, cached network instantiation, scene
// synchronisation and server time. It checks authority before relaying anything: a
// refused operation is answered with an Error to its sender and reaches nobody else.
//
// It also keeps hostile peers from hurting the others: values are checked with the
// clients' own decoding rules, lists and snapshots are paged, every peer has a handshake
// deadline, budgets for calls and bytes and a bounded send queue, and each refusal or
// drop is told to the peer with its reason before the disconnect.
//
// With hosted members on (SetHostedMembers), every new room gets a member of the server's
// own: it joins unseen and is the room's master while it runs; when it stops, the room
// goes on with the master role handed to its players, as without one.
//
// As one node of a fleet (SetDirectory), its lobbies list the rooms of every node, a new
// room goes to the node with the most headroom, and a join or create that belongs on
// another node is answered with a Redirect and a one-time ticket that the client redeems
// there. A draining node takes no new rooms.
//
// Single-threaded: call Service() often (each pass handles what arrived and sends the
// answers in one packet per peer).
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"
#include "net/server/HostedMember.h"
#include "net/server/RoomDirectory.h"
#include "net/server/ServerLimits.h"
#include "engine/core/LogFloodGuard.h"
#include "net/transport/TimeSource.h"
#include "net/transport/LoopbackTransport.h"
#include "net/transport/TransportLimits.h"
#include "net/transport/Transport.h"

namespace hf::net {

enum class ServerLogLevel { Info, Warning, Error };

// Why the server turned a connection away or dropped it; each is also told to the peer.
enum class DropReason : std::uint8_t {
  ServerFull, AddressFull, Handshake, Version, InvalidName, Malformed, OverBudget,
  SlowReader, Oversized, Removed, NotAdmitted, Shutdown,
};
inline constexpr std::size_t kDropReasons = static_cast<std::size_t>(DropReason::Shutdown) + 1;
const char* DropReasonName(DropReason reason);

struct ServerStats {
  std::uint64_t messagesReceived = 0;
  std::uint64_t messagesSent = 0;
  std::uint64_t messagesRefused = 0;    // authority or limit refusals
  std::uint64_t messagesMalformed = 0;  // undecodable input
  std::uint64_t peersDropped = 0;
  std::array<std::uint64_t, kDropReasons> drops{};  // by DropReason
  std::uint64_t lobbiesFreed = 0;
  // Stream packets not relayed to a receiver because their sender was past its share.
  std::uint64_t streamsThrottled = 0;
  std::uint64_t callsJudged = 0;   // held for a hosted member's verdict
  std::uint64_t callsTurnedDown = 0;  // of those, refused: they reached nobody
  std::uint64_t redirects = 0;        // joins and creates sent to another node
  std::uint64_t ticketsRedeemed = 0;
  std::uint64_t ticketsRefused = 0;   // forged, used, expired or for another node
  std::uint64_t streamHolds = 0;      // a hosted member held a player's streams or let them go
  std::uint64_t drops_of(DropReason r) const { return drops[static_cast<std::size_t>(r)]; }
};

// What a Hello's ticket comes to: the account the connection plays for, or why it is
// turned away (a few words the peer is told, such as "expired ticket").
struct HelloAdmission {
  bool admitted = false;
  std::string account;
  std::string reason;
};
// Called with the Hello's ticket ("" when it carries none).
using HelloCheck = std::function<HelloAdmission(const std::string& ticket)>;

class RoomServer {
 public:
  using LogSink = std::function<void(ServerLogLevel, const std::string&)>;

  RoomServer(Transport& transport, const TimeSource& time, ServerLimits limits = {});
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  void Service();
  // Every room created from now on gets a member made by `factory`, advanced once a
  // pass. Set it before the first room. Remote calls named in `judgedCalls` reach the
  // member first, as JudgeCall, and their targets only once it passed them (with their
  // sender kept); a refused one reaches nobody.
  void SetHostedMembers(HostedMemberFactory factory, std::vector<std::string> judgedCalls = {});
  // Rooms whose hosted member runs.
  std::size_t hostedCount() const { return hosted_.size(); }
  // From now on every network peer's Hello must pass `check`: the peer is bound to the
  // account it names for as long as it is connected (its player in any room carries it,
  // and the room's hosted member is told it); a refused peer is told why and dropped.
  // Without a check anyone is admitted, bound to no account. Hosted members are not asked.
  void SetHelloCheck(HelloCheck check) { helloCheck_ = std::move(check); }
  // Lines go to spdlog unless a sink is set.
  void SetLogSink(LogSink sink) { log_ = std::move(sink); }
  // Makes this server a node of a fleet that shares `directory` (which must outlive it);
  // `selfAddress` is the host:port clients reach this node on.
  void SetDirectory(RoomDirectory* directory, std::string selfAddress);
  // From now on no new room is made here (creates go to other nodes, or are refused),
  // and the directory no longer offers this node for new rooms; running rooms go on.
  void StartDrain();
  bool draining() const { return draining_; }
  // Tells every peer `reason` and disconnects it at the end of the next pass.
  void DisconnectAll(const std::string& reason);
  // What the transport holds for all peers, not yet taken in.
  std::size_t QueuedBytes() const;

  std::int64_t NowUs() const;
  // When the next pass has timed work to do (a handshake deadline, an inactive slot's
  // expiry), on NowUs()'s clock; INT64_MAX when nothing is due. A loop that waits for
  // packets waits no longer than this.
  std::int64_t NextDueUs() const;
  const ServerStats& stats() const { return stats_; }
  std::size_t peerCount() const { return peers_.size(); }
  std::size_t roomCount() const;
  std::size_t lobbyCount() const { return lobbies_.size(); }
  // One line for the periodic status log: peers, rooms, lobbies, message counts and the
  // drops by reason.
  std::string StatusLine() const;

 private:
  struct Slot {
    std::int32_t actor = 0;
    PeerId peer = 0;
    PeerId leftBy = 0;  // the connection an inactive slot waits for
    std::string nickname;
    std::string account;  // what the connection was admitted for; empty: none
    ValueDict props;
    bool inactive = false;
    std::int64_t expiresUs = 0;
    // Resume: the slot's secret (empty: the room keeps no slots, or none was drawn), the
    // room messages sent to it since the secret (counted, and the latest kept framed,
    // from number `keptFrom` on) and the room messages its player's connections had
    // handled.
    std::vector<std::uint8_t> secret;
    std::uint64_t sent = 0, keptFrom = 0, handled = 0;
    std::deque<Bytes> kept;
    std::size_t keptBytes = 0;
  };
  struct Room {
    std::string name, version;
    std::uint8_t maxPlayers = 0;
    bool open = true, visible = true;
    std::uint32_t playerTtlMs = 0;
    std::uint8_t streamRate = kDefaultStreamRate;
    ValueDict props;
    std::vector<std::string> lobbyKeys;
    std::map<std::int32_t, Slot> players;  // active and unexpired inactive slots
    std::int32_t master = 0;
    std::string scene;
    std::vector<InstantiateMsg> instances;
    std::unordered_set<std::int32_t> usedViews;
    bool hosted = false;   // a hosted member was made for the room and runs
    PeerId observer = 0;   // that member's connection, once it has joined
    struct HeldCall {
      RpcTarget target = RpcTarget::All;
      std::int32_t targetActor = 0;
      RpcEventMsg event;
    };
    std::map<std::uint32_t, HeldCall> held;  // awaiting the member's verdict, by id
    std::int64_t keptUntilUs = 0;  // while empty and kept for its players: when it closes
    std::size_t activeCount() const;
  };
  // The members a message from one active member of `room` goes to.
  static std::size_t OthersIn(const Room& room) {
    std::size_t n = room.activeCount();
    return n > 0 ? n - 1 : 0;
  }
  struct Lobby {
    std::unordered_set<PeerId> members;
    std::map<std::string, std::unique_ptr<Room>> rooms;
    bool dirty = false;
  };
  struct Peer {
    PeerId id = 0;
    bool welcomed = false;
    bool dropping = false;  // told why and queued for the disconnect at the end of the pass
    std::string address;
    std::int64_t lastRefillUs = 0;
    double rpcTokens = 0, byteTokens = 0, fanOutTokens = 0;
    // This peer as a receiver: each sender's share of its stream downlink, by actor.
    struct Share {
      double tokens = 0;
      std::int64_t lastRefillUs = 0;
    };
    std::unordered_map<std::int32_t, Share> streamShares;
    std::string version, nickname;
    std::string account;  // set once, by the Hello's ticket
    bool inLobby = false;
    bool hosted = false;  // on the in-process link of the server's own members
    Room* room = nullptr;
    std::int32_t actor = 0;
    int strikes = 0;
    // The room's hosted member holds this player's streams back: they reach it alone.
    bool streamHeld = false;
    // The round trip to this peer, measured from the server time its time requests hand
    // back; 0 until the first.
    std::int64_t roundTripUs = 0;
    int roundTripSamples = 0;
    PacketBuilder out;        // reliable messages of this pass
    PacketBuilder streamOut;  // relayed streams of this pass
  };

  void OnConnected(PeerId id);
  void OnDisconnected(PeerId id);
  void OnPacket(Peer& peer, Channel channel, std::span<const std::uint8_t> data);
  void Handle(Peer& peer, std::uint8_t op, WireReader& body);
  template <class M>
  bool Decode(Peer& peer, std::uint8_t op, WireReader& body, M& msg);
  void Strike(Peer& peer, Op op, const std::string& why);
  void Refuse(Peer& peer, Op op, ErrorCode code, const std::string& why);
  // Tells the peer why, then drops it at the end of the pass; nothing more is sent to it.
  void Drop(Peer& peer, DropReason reason, Op op, ErrorCode code, const std::string& why);
  void RefillBudgets(Peer& peer);
  // Whether `receiver` takes `bytes` more of `sender`'s streams now, within its share.
  bool TakeStreamShare(Peer& receiver, std::int32_t sender, std::size_t senders, std::size_t bytes);
  void CheckQueue(Peer& peer);
  void DropSilentPeers();

  void OnHello(Peer& peer, const HelloMsg& m);
  void OnTimeRequest(Peer& peer, const TimeRequestMsg& m);
  void OnJoinLobby(Peer& peer);
  void OnCreateRoom(Peer& peer, CreateRoomMsg& m);
  void OnJoinRoom(Peer& peer, JoinRoomMsg& m);
  void OnLeaveRoom(Peer& peer, const LeaveRoomMsg& m);
  void OnSetRoomProps(Peer& peer, PropsMsg& m);
  void OnSetPlayerProps(Peer& peer, PropsMsg& m);
  void OnSetNickname(Peer& peer, const NicknameMsg& m);
  void OnSetMaster(Peer& peer, const ActorMsg& m);
  void OnRpc(Peer& peer, RpcMsg& m);
  // Hands a call to its targets; a target that is not there is refused to `sender`, if
  // given.
  void RelayRpc(Peer* sender, Room& room, RpcTarget target, std::int32_t targetActor,
                const RpcEventMsg& event);
  void OnVerdict(Peer& peer, const VerdictMsg& m);
  void OnRemovePlayer(Peer& peer, const RemovePlayerMsg& m);
  void OnSerialize(Peer& peer, SerializeMsg& m);
  // Relays a stream message to the room's active players but the one it speaks for (each
  // within its share) and to the hosted member, unless `from` is that member. A message
  // too large to relay is refused to `from`.
  void RelayStream(Room& room, Peer& from, const SerializeEventMsg& event, bool toPlayers, bool toObserver);
  void OnHoldStream(Peer& peer, HoldStreamMsg& m);
  void OnInstantiate(Peer& peer, InstantiateMsg& m);
  void OnDestroy(Peer& peer, const ViewMsg& m);
  // Closes the kept empty rooms whose time is up or whose hosted member stopped.
  void CloseKeptRooms();
  Room* FindRoom(const std::string& version, const std::string& name) const;
  void OnDestroyAll(Peer& peer);
  void OnLoadScene(Peer& peer, const SceneMsg& m);
  void OnResume(Peer& peer, const ResumeMsg& m);
  // Draws the slot's secret, tells it to the slot's player and counts room messages
  // from here on.
  void HandOutSecret(Peer& peer, Room& room, Slot& slot);
  // Keeps one framed room message sent (or, while the slot waits, meant) for `slot`.
  void KeepForResume(Slot& slot, std::span<const std::uint8_t> framed);
  // The peer's slot, while the peer is a player holding it.
  Slot* SlotOf(const Peer& peer);
  void OnRedeemTicket(Peer& peer, const RedeemTicketMsg& m);

  // The fleet: directory traffic of one pass, and the tickets of redirects.
  void ServiceDirectory();
  NodeReport MakeReport() const;
  // Where a new room goes: this node (empty) or another node's address.
  std::string PlaceNewRoom() const;
  void Redirect(Peer& peer, bool create, const std::string& node, const std::string& room,
                const Bytes& request);
  void OnTicketReply(const TicketReply& reply);
  void CreateHere(Peer& peer, CreateRoomMsg& m);
  void JoinHere(Peer& peer, JoinRoomMsg& m);

  void EnterRoom(Peer& peer, Room& room, ValueDict playerProps);
  // A hosted member joins the room it was made for, unseen, as its master.
  void EnterAsHosted(Peer& peer, const std::string& roomName);
  void StartHosted(Room& room);
  // Tells the room's hosted member, if it has joined, the account of a player it is
  // about to be sent.
  void TellHostedAccount(Room& room, const Slot& slot);
  void AdvanceHosted();
  // Ends the room's hosted member (why: for the log; empty when the room closes) and
  // hands the master role to the room's players.
  void EndHosted(Room& room, const std::string& why);
  // The lowest active player takes the master role (none in an empty room).
  void HandMasterToPlayers(Room& room);
  Transport& LinkOf(PeerId id) { return (id & kHostedPeerBit) ? *hostedLink_ : transport_; }
  void PollLink(Transport& link, PeerId idBit);
  // The peer's own inactive slot in `room`, if it left one there.
  Slot* ReclaimableSlot(Room& room, const Peer& peer);
  static std::int32_t LowestFreeActor(const Room& room);
  void ExpireInactive(Room& room);
  // Takes the peer's player out of its room (kept as an inactive slot when asked and
  // the room allows it), hands the master role on and closes an empty room.
  // `linkLost`: the connection dropped, so the others see the player paused (its slot
  // may be resumed) rather than gone.
  void LeaveRoom(Peer& peer, bool becomeInactive, bool linkLost = false);
  void RemoveSlot(Room& room, std::int32_t actor, bool inactive, bool paused = false);
  void ExpireInactive();
  void CloseRoomIfEmpty(Room& room);
  bool AllowProps(Peer& peer, Op op, const ValueDict& current, const ValueDict& change,
                  const char* scope, std::size_t maxBytes);
  static void ApplyProps(ValueDict& target, const ValueDict& change);
  void PushRoomLists();
  // The lobby's room list as framed messages: RoomListPage pages, then a RoomList.
  std::vector<Bytes> ListPages(const std::string& version, const Lobby& lobby) const;
  static RoomListEntry ListEntry(const std::string& name, const Room& room);
  void SendFramed(Peer& peer, const std::vector<Bytes>& messages);
  // The join snapshot: RoomPlayersPage pages, the RoomJoined, then one Instantiated per
  // cached object.
  void SendJoinSnapshot(Peer& peer, const Room& room, std::int32_t actor);
  Lobby& LobbyOf(const std::string& version) { return lobbies_[version]; }
  void FreeLobbyIfUnused(const std::string& version);
  void MarkListDirty(const Room& room);
  Peer* PeerOf(const Room& room, std::int32_t actor);

  // Queues a message for the end of the pass; what would overflow one packet goes out
  // first in a packet of its own.
  template <class Body>
  void Send(Peer& peer, Op op, const Body& body) {
    if (peer.dropping) return;
    std::size_t before = peer.out.size();
    peer.out.Add(op, body);
    if (peer.room && IsRoomMessage(op)) {
      if (Slot* slot = SlotOf(peer)) {
        KeepForResume(*slot, std::span<const std::uint8_t>(peer.out.bytes()).subspan(before));
      }
    }
    if (peer.out.size() > kMaxReliablePacket) SplitOutput(peer, before);
    ++stats_.messagesSent;
  }
  void SplitOutput(Peer& peer, std::size_t firstNewByte);
  template <class Body>
  void SendToRoom(Room& room, Op op, const Body& body, std::int32_t except = 0);
  void FlushPeers();
  // Warnings and errors pass the flood guard; Emit writes a line out.
  void FlushPeer(Peer& peer);
  void Log(ServerLogLevel level, const std::string& line);
  void FlushLogSummaries(double nowS);
  void Emit(ServerLogLevel level, const std::string& line);

  // Peer ids on the in-process link carry this bit, so they never meet the transport's.
  static constexpr PeerId kHostedPeerBit = 0x80000000u;
  struct Hosted {
    Room* room = nullptr;
    std::unique_ptr<HostedMember> member;
  };

  Transport& transport_;
  const TimeSource& time_;
  ServerLimits limits_;
  std::int64_t startUs_;
  std::unordered_map<PeerId, Peer> peers_;
  std::unordered_map<std::string, Lobby> lobbies_;
  std::vector<TransportEvent> events_;
  std::vector<PeerId> toDrop_;
  ServerStats stats_;
  LogSink log_;
  HelloCheck helloCheck_;
  engine::LogFloodGuard logFloodGuard_;
  std::uint64_t generatedNames_ = 0;
  std::size_t inactiveSlots_ = 0;
  std::int64_t nextExpiryUs_ = 0;  // no inactive slot expires before this
  std::deque<std::pair<std::int64_t, PeerId>> handshakeDeadlines_;  // in connection order
  std::unordered_map<std::string, std::size_t> peersByAddress_;
  HostedMemberFactory hostedFactory_;
  std::unique_ptr<LoopbackNetwork> hostedNet_;
  std::unique_ptr<Transport> hostedLink_;
  std::vector<Hosted> hosted_;  // in the order they were made
  std::uint64_t hostedMade_ = 0;
  // Empty rooms kept open for their players to come back, by lobby and name.
  std::vector<std::pair<std::string, std::string>> keptRooms_;
  std::unordered_set<std::string> judgedCalls_;
  std::uint32_t nextHeldId_ = 0;

  RoomDirectory* directory_ = nullptr;
  std::string selfAddress_;
  std::shared_ptr<const FleetView> fleet_;
  bool draining_ = false;
  bool reportDue_ = true;
  std::int64_t lastReportUs_ = INT64_MIN / 2;
  // Ticket requests in flight, by request id.
  struct PendingTicket {
    PeerId peer = 0;
    bool redeem = false;
    bool create = false;
    std::string node, room;
  };
  std::unordered_map<std::uint64_t, PendingTicket> pendingTickets_;
  static constexpr std::int64_t kTicketPollUs = 200;
  std::uint64_t nextTicketRequest_ = 0;
};

}  // namespace hf::net
