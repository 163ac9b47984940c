#include "net/server/RoomServer.h"

#include <algorithm>

#include <spdlog/spdlog.h>

namespace hf::net {

namespace {

// The server's values for the keys of a refused write, so the writer's copy heals.
ValueDict Correction(const ValueDict& current, const ValueDict& change) {
  ValueDict out;
  for (auto& [k, v] : change) {
    auto it = current.find(k);
    out[k] = it == current.end() ? Value() : it->second;
  }
  return out;
}

bool PropsFit(const ValueDict& props, std::size_t maxKeys, std::size_t maxBytes) {
  if (props.size() > maxKeys) return false;
  std::size_t bytes = 0;
  for (auto& [k, v] : props) bytes += k.size() + WireSize(v);
  return bytes <= maxBytes;
}

}  // namespace

std::size_t RoomServer::Room::activeCount() const {
  std::size_t n = 0;
  for (auto& [actor, slot] : players) n += slot.inactive ? 0 : 1;
  return n;
}

RoomServer::RoomServer(Transport& transport, const TimeSource& time, ServerLimits limits)
    : transport_(transport), time_(time), limits_(limits), startUs_(time.NowUs()) {}

RoomServer::~RoomServer() = default;

std::int64_t RoomServer::NowUs() const { return time_.NowUs() - startUs_; }

std::size_t RoomServer::roomCount() const {
  std::size_t n = 0;
  for (auto& [version, lobby] : lobbies_) n += lobby.rooms.size();
  return n;
}

void RoomServer::Log(ServerLogLevel level, const std::string& line) {
  if (log_) return log_(level, line);
  switch (level) {
    case ServerLogLevel::Info: spdlog::info("{}", line); break;
    case ServerLogLevel::Warning: spdlog::warn("{}", line); break;
    case ServerLogLevel::Error: spdlog::error("{}", line); break;
  }
}

void RoomServer::Service() {
  events_.clear();
  transport_.Poll(events_);
  for (auto& e : events_) {
    switch (e.type) {
      case TransportEvent::Type::Connected: OnConnected(e.peer); break;
      case TransportEvent::Type::Disconnected: OnDisconnected(e.peer); break;
      case TransportEvent::Type::Received: {
        auto it = peers_.find(e.peer);
        if (it != peers_.end()) OnPacket(it->second, e.channel, e.data);
        break;
      }
    }
  }
  for (PeerId id : toDrop_) {
    auto it = peers_.find(id);
    if (it == peers_.end()) continue;
    // Its last answers (why it is being dropped) go out before the disconnect.
    if (!it->second.out.empty()) transport_.Send(id, Channel::Reliable, it->second.out.bytes());
    OnDisconnected(id);
    transport_.Disconnect(id);
  }
  toDrop_.clear();
  if (inactiveSlots_ > 0) ExpireInactive();
  PushRoomLists();
  FlushPeers();
  transport_.Flush();
}

void RoomServer::FlushPeers() {
  for (auto& [id, peer] : peers_) {
    if (!peer.out.empty()) {
      transport_.Send(id, Channel::Reliable, peer.out.bytes());
      peer.out.Clear();
    }
    if (!peer.streamOut.empty()) {
      transport_.Send(id, Channel::Unsequenced, peer.streamOut.bytes());
      peer.streamOut.Clear();
    }
  }
}

void RoomServer::SplitOutput(Peer& peer, std::size_t firstNewByte) {
  if (firstNewByte > 0) {
    transport_.Send(peer.id, Channel::Reliable,
                    std::span<const std::uint8_t>(peer.out.bytes().data(), firstNewByte));
    peer.out.EraseFront(firstNewByte);
  }
  if (peer.out.size() <= kMaxReliablePacket) return;
  // One message larger than any packet: it cannot be delivered, and a peer that misses
  // part of the room's traffic would go wrong quietly, so it is disconnected instead.
  Log(ServerLogLevel::Error, "peer " + std::to_string(peer.id) + ": a message of " +
                                 std::to_string(peer.out.size()) + " bytes does not fit a packet; dropping it");
  peer.out.Clear();
  ++stats_.peersDropped;
  toDrop_.push_back(peer.id);
}

void RoomServer::OnConnected(PeerId id) {
  if (peers_.size() >= limits_.maxPeers) {
    Log(ServerLogLevel::Warning, "peer " + std::to_string(id) + " refused: server full");
    transport_.Disconnect(id);
    return;
  }
  Peer& p = peers_[id];
  p.id = id;
}

void RoomServer::OnDisconnected(PeerId id) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  Peer& peer = it->second;
  if (peer.room) LeaveRoom(peer, /*becomeInactive=*/true);
  if (peer.inLobby) LobbyOf(peer.version).members.erase(id);
  peers_.erase(it);
}

void RoomServer::Strike(Peer& peer, const std::string& why) {
  ++stats_.messagesMalformed;
  Log(ServerLogLevel::Warning, "peer " + std::to_string(peer.id) + ": " + why);
  if (++peer.strikes == limits_.strikesBeforeDrop) {
    Log(ServerLogLevel::Warning,
        "dropping peer " + std::to_string(peer.id) + ": too many malformed messages");
    ++stats_.peersDropped;
    toDrop_.push_back(peer.id);
  }
}

void RoomServer::Refuse(Peer& peer, Op op, ErrorCode code, const std::string& why) {
  ++stats_.messagesRefused;
  Log(ServerLogLevel::Info,
      "peer " + std::to_string(peer.id) + ": " + OpName(op) + " refused: " + why);
  Send(peer, Op::Error, ErrorMsg{static_cast<std::uint8_t>(op), code, why});
}

void RoomServer::OnPacket(Peer& peer, Channel channel, std::span<const std::uint8_t> data) {
  if (peer.strikes >= limits_.strikesBeforeDrop) return;
  std::string fault = ForEachMessage(
      data, limits_.maxMessagesPerPacket, [&](std::uint8_t op, WireReader& body) {
        if (peer.strikes >= limits_.strikesBeforeDrop) return;
        ++stats_.messagesReceived;
        bool streamOp = op == static_cast<std::uint8_t>(Op::Serialize);
        if (streamOp != (channel == Channel::Unsequenced)) {
          Strike(peer, std::string("operation ") + std::to_string(op) + " on the wrong channel");
          return;
        }
        Handle(peer, op, body);
      });
  if (!fault.empty()) Strike(peer, fault);
}

template <class M>
bool RoomServer::Decode(Peer& peer, std::uint8_t op, WireReader& body, M& msg) {
  if (ReadBody(body, msg, limits_.decode)) return true;
  std::string why = std::string(OpName(static_cast<Op>(op))) + ": " + body.reason();
  if (!body.detail().empty()) why += " (" + body.detail() + ")";
  Strike(peer, why);
  return false;
}

void RoomServer::Handle(Peer& peer, std::uint8_t op, WireReader& body) {
  if (!IsClientOp(op)) return Strike(peer, "unknown operation " + std::to_string(op));
  Op o = static_cast<Op>(op);
  if (!peer.welcomed && o != Op::Hello) return Strike(peer, "operation before the handshake");

#define HF_OP(NAME, TYPE, CALL) \
  case Op::NAME: {              \
    TYPE m;                     \
    if (Decode(peer, op, body, m)) CALL; \
    break;                      \
  }
  switch (o) {
    HF_OP(Hello, HelloMsg, OnHello(peer, m))
    HF_OP(JoinLobby, EmptyMsg, OnJoinLobby(peer))
    HF_OP(CreateRoom, CreateRoomMsg, OnCreateRoom(peer, m))
    HF_OP(JoinRoom, JoinRoomMsg, OnJoinRoom(peer, m))
    HF_OP(LeaveRoom, LeaveRoomMsg, OnLeaveRoom(peer, m))
    HF_OP(SetRoomProps, PropsMsg, OnSetRoomProps(peer, m))
    HF_OP(SetPlayerProps, PropsMsg, OnSetPlayerProps(peer, m))
    HF_OP(SetNickname, NicknameMsg, OnSetNickname(peer, m))
    HF_OP(SetMaster, ActorMsg, OnSetMaster(peer, m))
    HF_OP(Rpc, RpcMsg, OnRpc(peer, m))
    HF_OP(Serialize, SerializeMsg, OnSerialize(peer, m))
    HF_OP(Instantiate, InstantiateMsg, OnInstantiate(peer, m))
    HF_OP(Destroy, ViewMsg, OnDestroy(peer, m))
    HF_OP(DestroyAll, EmptyMsg, OnDestroyAll(peer))
    HF_OP(LoadScene, SceneMsg, OnLoadScene(peer, m))
    case Op::TimeRequest: {
      TimeRequestMsg m;
      if (Decode(peer, op, body, m)) Send(peer, Op::TimeResponse, TimeResponseMsg{m.clientTimeUs, NowUs()});
      break;
    }
    default: Strike(peer, "unknown operation " + std::to_string(op)); break;
  }
#undef HF_OP
}

void RoomServer::OnHello(Peer& peer, const HelloMsg& m) {
  if (peer.welcomed) return Refuse(peer, Op::Hello, ErrorCode::NotAllowed, "already connected");
  if (m.protocol != kProtocolVersion) {
    Refuse(peer, Op::Hello, ErrorCode::VersionMismatch,
           "protocol " + std::to_string(m.protocol) + ", server speaks " +
               std::to_string(kProtocolVersion));
    toDrop_.push_back(peer.id);
    return;
  }
  peer.welcomed = true;
  peer.version = m.gameVersion;
  peer.nickname = m.nickname;
  Send(peer, Op::Welcome, WelcomeMsg{NowUs()});
}

void RoomServer::OnJoinLobby(Peer& peer) {
  if (peer.room) return Refuse(peer, Op::JoinLobby, ErrorCode::AlreadyInRoom, "in a room");
  Lobby& lobby = LobbyOf(peer.version);
  peer.inLobby = true;
  lobby.members.insert(peer.id);
  Send(peer, Op::LobbyJoined, EmptyMsg{});
  Send(peer, Op::RoomList, ListOf(lobby));
}

void RoomServer::OnCreateRoom(Peer& peer, CreateRoomMsg& m) {
  auto fail = [&](ErrorCode code, const std::string& why) {
    ++stats_.messagesRefused;
    Send(peer, Op::JoinFailed, JoinFailedMsg{true, code, why});
  };
  if (peer.room) return fail(ErrorCode::AlreadyInRoom, "already in a room");
  Lobby& lobby = LobbyOf(peer.version);
  if (m.name.empty()) {
    do m.name = "room-" + std::to_string(++generatedNames_);
    while (lobby.rooms.count(m.name));
  }
  if (lobby.rooms.count(m.name)) return fail(ErrorCode::NameTaken, "A game with this name already exists");
  if (roomCount() >= limits_.maxRooms) return fail(ErrorCode::TooManyRooms, "too many rooms");
  if (!PropsFit(m.props, limits_.maxPropertiesPerScope, kMaxRoomPropertyBytes) ||
      !PropsFit(m.playerProps, limits_.maxPropertiesPerScope, kMaxPlayerPropertyBytes)) {
    return fail(ErrorCode::BadMessage, "too many or too large properties");
  }
  auto room = std::make_unique<Room>();
  room->name = m.name;
  room->version = peer.version;
  room->maxPlayers = (m.maxPlayers == 0 || m.maxPlayers > limits_.maxPlayersPerRoom)
                         ? limits_.maxPlayersPerRoom
                         : m.maxPlayers;
  room->open = m.open;
  room->visible = m.visible;
  room->playerTtlMs = m.playerTtlMs;
  ApplyProps(room->props, m.props);
  room->lobbyKeys = std::move(m.lobbyKeys);
  Room& r = *room;
  lobby.rooms.emplace(r.name, std::move(room));
  EnterRoom(peer, r, std::move(m.playerProps));
}

void RoomServer::OnJoinRoom(Peer& peer, JoinRoomMsg& m) {
  auto fail = [&](ErrorCode code, const std::string& why) {
    ++stats_.messagesRefused;
    Send(peer, Op::JoinFailed, JoinFailedMsg{false, code, why});
  };
  if (peer.room) return fail(ErrorCode::AlreadyInRoom, "already in a room");
  Lobby& lobby = LobbyOf(peer.version);
  auto it = lobby.rooms.find(m.name);
  if (it == lobby.rooms.end()) return fail(ErrorCode::RoomNotFound, "Game does not exist");
  Room& room = *it->second;
  if (!room.open) return fail(ErrorCode::RoomClosed, "Game closed");
  if (room.players.size() >= room.maxPlayers) return fail(ErrorCode::RoomFull, "Game full");
  if (!PropsFit(m.playerProps, limits_.maxPropertiesPerScope, kMaxPlayerPropertyBytes)) {
    return fail(ErrorCode::BadMessage, "too many or too large properties");
  }
  EnterRoom(peer, room, std::move(m.playerProps));
}

void RoomServer::EnterRoom(Peer& peer, Room& room, ValueDict playerProps) {
  if (peer.inLobby) LobbyOf(peer.version).members.erase(peer.id);
  peer.inLobby = false;
  Slot slot;
  slot.actor = room.nextActor++;
  slot.peer = peer.id;
  slot.nickname = peer.nickname;
  ApplyProps(slot.props, playerProps);
  if (room.master == 0) room.master = slot.actor;
  peer.room = &room;
  peer.actor = slot.actor;
  room.players.emplace(slot.actor, slot);
  Send(peer, Op::RoomJoined, JoinedMessage(room, slot.actor));
  PlayerJoinedMsg joined{PlayerInfo{slot.actor, slot.nickname, slot.props, false}};
  SendToRoom(room, Op::PlayerJoined, joined, slot.actor);
  MarkListDirty(room);
}

void RoomServer::OnLeaveRoom(Peer& peer, const LeaveRoomMsg& m) {
  if (!peer.room) return Refuse(peer, Op::LeaveRoom, ErrorCode::NotInRoom, "not in a room");
  LeaveRoom(peer, m.becomeInactive);
  Send(peer, Op::LeftRoom, EmptyMsg{});
}

void RoomServer::LeaveRoom(Peer& peer, bool becomeInactive) {
  Room& room = *peer.room;
  std::int32_t actor = peer.actor;
  peer.room = nullptr;
  peer.actor = 0;
  RemoveSlot(room, actor, becomeInactive && room.playerTtlMs > 0);
  CloseRoomIfEmpty(room);
}

void RoomServer::RemoveSlot(Room& room, std::int32_t actor, bool inactive) {
  auto it = room.players.find(actor);
  if (it == room.players.end()) return;
  if (inactive) {
    if (!it->second.inactive) ++inactiveSlots_;
    it->second.inactive = true;
    it->second.peer = 0;
    it->second.expiresUs = NowUs() + std::int64_t(room.playerTtlMs) * 1000;
  } else {
    if (it->second.inactive) --inactiveSlots_;
    room.players.erase(it);
    // The player's objects leave with it, on every client.
    std::erase_if(room.instances, [&](const InstantiateMsg& inst) {
      if (inst.owner != actor) return false;
      for (auto id : inst.viewIds) room.usedViews.erase(id);
      SendToRoom(room, Op::Destroyed, ViewMsg{inst.viewIds.front()});
      return true;
    });
  }
  if (room.master == actor) {
    // The next active actor after the one leaving, wrapping round to the lowest.
    std::int32_t next = 0;
    for (auto& [a, slot] : room.players) {
      if (slot.inactive || a == actor) continue;
      if (next == 0 || (next < actor && a > actor)) next = a;
      if (a > actor) break;
    }
    room.master = next;
    if (next != 0) SendToRoom(room, Op::MasterChanged, ActorMsg{next});
  }
  SendToRoom(room, Op::PlayerLeft, PlayerLeftMsg{actor, inactive});
  MarkListDirty(room);
}

void RoomServer::ExpireInactive() {
  std::int64_t now = NowUs();
  std::vector<std::pair<Room*, std::int32_t>> expired;
  for (auto& [version, lobby] : lobbies_) {
    for (auto& [name, room] : lobby.rooms) {
      for (auto& [actor, slot] : room->players) {
        if (slot.inactive && slot.expiresUs <= now) expired.emplace_back(room.get(), actor);
      }
    }
  }
  for (auto& [room, actor] : expired) RemoveSlot(*room, actor, false);
}

void RoomServer::CloseRoomIfEmpty(Room& room) {
  if (room.activeCount() > 0) return;
  for (auto& [actor, slot] : room.players) inactiveSlots_ -= slot.inactive ? 1 : 0;
  MarkListDirty(room);
  std::string name = room.name;  // the room dies with the erase
  LobbyOf(room.version).rooms.erase(name);
}

bool RoomServer::AllowProps(Peer& peer, Op op, const ValueDict& current, const ValueDict& change,
                            const char* scope, std::size_t maxBytes) {
  ValueDict after = current;
  ApplyProps(after, change);
  if (after.size() > limits_.maxPropertiesPerScope) {
    Refuse(peer, op, ErrorCode::BadMessage, std::string("too many ") + scope + " properties");
    return false;
  }
  std::size_t bytes = 0;
  for (auto& [k, v] : after) bytes += k.size() + WireSize(v);
  if (bytes <= maxBytes) return true;
  Refuse(peer, op, ErrorCode::BadMessage,
         std::string(scope) + " properties over " + std::to_string(maxBytes) + " bytes");
  return false;
}

void RoomServer::ApplyProps(ValueDict& target, const ValueDict& change) {
  for (auto& [k, v] : change) {
    if (v.isNull()) {
      target.erase(k);
    } else {
      target[k] = v;
    }
  }
}

void RoomServer::OnSetRoomProps(Peer& peer, PropsMsg& m) {
  if (!peer.room) return Refuse(peer, Op::SetRoomProps, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (room.master != peer.actor) {
    Refuse(peer, Op::SetRoomProps, ErrorCode::NotAllowed, "only the master client writes room properties");
    Send(peer, Op::RoomPropsChanged, PropsMsg{0, Correction(room.props, m.props)});
    return;
  }
  if (!AllowProps(peer, Op::SetRoomProps, room.props, m.props, "room", kMaxRoomPropertyBytes)) {
    Send(peer, Op::RoomPropsChanged, PropsMsg{0, Correction(room.props, m.props)});
    return;
  }
  ApplyProps(room.props, m.props);
  bool listed = std::any_of(m.props.begin(), m.props.end(), [&](auto& kv) {
    return std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), kv.first) != room.lobbyKeys.end();
  });
  if (listed) MarkListDirty(room);
  SendToRoom(room, Op::RoomPropsChanged, PropsMsg{peer.actor, std::move(m.props)}, peer.actor);
}

void RoomServer::OnSetPlayerProps(Peer& peer, PropsMsg& m) {
  if (!peer.room) return Refuse(peer, Op::SetPlayerProps, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  auto target = room.players.find(m.actor);
  if (m.actor != peer.actor) {
    Refuse(peer, Op::SetPlayerProps, ErrorCode::NotAllowed, "a client writes only its own player's properties");
    if (target != room.players.end()) {
      Send(peer, Op::PlayerPropsChanged, PropsMsg{m.actor, Correction(target->second.props, m.props)});
    }
    return;
  }
  Slot& slot = target->second;
  if (!AllowProps(peer, Op::SetPlayerProps, slot.props, m.props, "player", kMaxPlayerPropertyBytes)) {
    Send(peer, Op::PlayerPropsChanged, PropsMsg{m.actor, Correction(slot.props, m.props)});
    return;
  }
  ApplyProps(slot.props, m.props);
  SendToRoom(room, Op::PlayerPropsChanged, m, peer.actor);
}

void RoomServer::OnSetNickname(Peer& peer, const NicknameMsg& m) {
  peer.nickname = m.nickname;
  if (!peer.room) return;
  peer.room->players[peer.actor].nickname = m.nickname;
  SendToRoom(*peer.room, Op::NicknameChanged, NicknameMsg{peer.actor, m.nickname}, peer.actor);
}

void RoomServer::OnSetMaster(Peer& peer, const ActorMsg& m) {
  if (!peer.room) return Refuse(peer, Op::SetMaster, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (room.master != peer.actor) {
    return Refuse(peer, Op::SetMaster, ErrorCode::NotAllowed, "only the master client hands its role over");
  }
  auto it = room.players.find(m.actor);
  if (it == room.players.end() || it->second.inactive) {
    return Refuse(peer, Op::SetMaster, ErrorCode::NotAllowed, "no such active player");
  }
  room.master = m.actor;
  SendToRoom(room, Op::MasterChanged, m);
}

void RoomServer::OnRpc(Peer& peer, RpcMsg& m) {
  if (!peer.room) return Refuse(peer, Op::Rpc, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  RpcEventMsg event{peer.actor, NowUs(), m.view, std::move(m.method), std::move(m.args)};
  switch (m.target) {
    case RpcTarget::All:  // the sender ran it already
    case RpcTarget::Others: SendToRoom(room, Op::RpcEvent, event, peer.actor); break;
    case RpcTarget::MasterClient:
    case RpcTarget::Player: {
      std::int32_t to = m.target == RpcTarget::MasterClient ? room.master : m.targetActor;
      Peer* target = PeerOf(room, to);
      if (!target) {
        return Refuse(peer, Op::Rpc, ErrorCode::NotAllowed, "no such player " + std::to_string(to));
      }
      Send(*target, Op::RpcEvent, event);
      break;
    }
  }
}

void RoomServer::OnSerialize(Peer& peer, SerializeMsg& m) {
  if (!peer.room) return;  // streams still in flight after a leave
  Room& room = *peer.room;
  SerializeEventMsg event{peer.actor, NowUs(), {}};
  event.views.reserve(m.views.size());
  bool refused = false;
  for (auto& v : m.views) {
    std::int32_t owner = v.view < kViewsPerActor ? room.master : v.view / kViewsPerActor;
    if (v.view <= 0 || owner != peer.actor) {
      refused = true;
      continue;
    }
    event.views.push_back(std::move(v));
  }
  if (refused) {
    Refuse(peer, Op::Serialize, ErrorCode::NotAllowed, "stream for a view this client does not own");
  }
  if (event.views.empty()) return;
  PacketBuilder packet;
  packet.Add(Op::SerializeEvent, event);
  if (packet.size() > kMaxUnsequencedPacket) {
    return Refuse(peer, Op::Serialize, ErrorCode::BadMessage, "stream too large to relay");
  }
  // Every receiver gets the streams of one pass together, in as few packets as fit.
  for (auto& [actor, slot] : room.players) {
    if (actor == peer.actor || slot.inactive) continue;
    auto it = peers_.find(slot.peer);
    if (it == peers_.end()) continue;
    PacketBuilder& out = it->second.streamOut;
    if (out.size() + packet.size() > kMaxUnsequencedPacket) {
      transport_.Send(slot.peer, Channel::Unsequenced, out.bytes());
      out.Clear();
    }
    out.Append(packet.bytes());
    ++stats_.messagesSent;
  }
}

void RoomServer::OnInstantiate(Peer& peer, InstantiateMsg& m) {
  if (!peer.room) return Refuse(peer, Op::Instantiate, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (m.viewIds.empty() || m.viewIds.size() >= std::size_t(kViewsPerActor) ||
      room.instances.size() >= limits_.maxInstancesPerRoom) {
    return Refuse(peer, Op::Instantiate, ErrorCode::NotAllowed, "bad view count or too many objects");
  }
  for (std::size_t i = 0; i < m.viewIds.size(); ++i) {
    std::int32_t id = m.viewIds[i];
    bool unique = std::find(m.viewIds.begin(), m.viewIds.begin() + i, id) == m.viewIds.begin() + i;
    if (id / kViewsPerActor != peer.actor || id % kViewsPerActor == 0 || !unique ||
        room.usedViews.count(id)) {
      return Refuse(peer, Op::Instantiate, ErrorCode::NotAllowed,
                    "view id " + std::to_string(id) + " is not free for this client");
    }
  }
  m.owner = peer.actor;
  for (auto id : m.viewIds) room.usedViews.insert(id);
  room.instances.push_back(m);
  SendToRoom(room, Op::Instantiated, m, peer.actor);
}

void RoomServer::OnDestroy(Peer& peer, const ViewMsg& m) {
  if (!peer.room) return Refuse(peer, Op::Destroy, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  auto it = std::find_if(room.instances.begin(), room.instances.end(),
                         [&](const InstantiateMsg& i) { return i.viewIds.front() == m.view; });
  if (it == room.instances.end() || it->owner != peer.actor) {
    return Refuse(peer, Op::Destroy, ErrorCode::NotAllowed,
                  "view " + std::to_string(m.view) + " is not an object of this client");
  }
  for (auto id : it->viewIds) room.usedViews.erase(id);
  room.instances.erase(it);
  SendToRoom(room, Op::Destroyed, m, peer.actor);
}

void RoomServer::OnDestroyAll(Peer& peer) {
  if (!peer.room) return Refuse(peer, Op::DestroyAll, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (room.master != peer.actor) {
    return Refuse(peer, Op::DestroyAll, ErrorCode::NotAllowed, "only the master client destroys all");
  }
  room.instances.clear();
  room.usedViews.clear();
  SendToRoom(room, Op::DestroyedAll, EmptyMsg{}, peer.actor);
}

void RoomServer::OnLoadScene(Peer& peer, const SceneMsg& m) {
  if (!peer.room) return Refuse(peer, Op::LoadScene, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (room.master != peer.actor) {
    return Refuse(peer, Op::LoadScene, ErrorCode::NotAllowed, "only the master client loads scenes");
  }
  room.scene = m.scene;
  SendToRoom(room, Op::SceneChanged, m, peer.actor);
}

template <class Body>
void RoomServer::SendToRoom(Room& room, Op op, const Body& body, std::int32_t except) {
  for (auto& [actor, slot] : room.players) {
    if (actor == except || slot.inactive) continue;
    auto it = peers_.find(slot.peer);
    if (it != peers_.end()) Send(it->second, op, body);
  }
}

RoomServer::Peer* RoomServer::PeerOf(const Room& room, std::int32_t actor) {
  auto it = room.players.find(actor);
  if (it == room.players.end() || it->second.inactive) return nullptr;
  auto p = peers_.find(it->second.peer);
  return p == peers_.end() ? nullptr : &p->second;
}

void RoomServer::MarkListDirty(const Room& room) { LobbyOf(room.version).dirty = true; }

RoomListMsg RoomServer::ListOf(const Lobby& lobby) const {
  RoomListMsg list;
  for (auto& [name, room] : lobby.rooms) {
    if (!room->visible) continue;
    RoomListEntry e;
    e.name = name;
    for (auto& key : room->lobbyKeys) {
      auto it = room->props.find(key);
      if (it != room->props.end()) e.props[key] = it->second;
    }
    e.players = static_cast<std::uint8_t>(std::min<std::size_t>(room->players.size(), 255));
    e.maxPlayers = room->maxPlayers;
    e.open = room->open;
    list.rooms.push_back(std::move(e));
  }
  return list;
}

void RoomServer::PushRoomLists() {
  for (auto& [version, lobby] : lobbies_) {
    if (!lobby.dirty) continue;
    lobby.dirty = false;
    if (lobby.members.empty()) continue;
    RoomListMsg list = ListOf(lobby);
    for (PeerId id : lobby.members) {
      auto it = peers_.find(id);
      if (it != peers_.end()) Send(it->second, Op::RoomList, list);
    }
  }
}

RoomJoinedMsg RoomServer::JoinedMessage(const Room& room, std::int32_t actor) const {
  RoomJoinedMsg m;
  m.name = room.name;
  m.maxPlayers = room.maxPlayers;
  m.open = room.open;
  m.visible = room.visible;
  m.localActor = actor;
  m.masterActor = room.master;
  m.props = room.props;
  m.lobbyKeys = room.lobbyKeys;
  for (auto& [a, slot] : room.players) m.players.push_back({a, slot.nickname, slot.props, slot.inactive});
  m.scene = room.scene;
  m.instantiations = room.instances;
  return m;
}

}  // namespace hf::net
