/*
 * Relays room traffic between connected peers in repeated passes. Service polls the links and
 * feeds packets through OnPacket and Handle to a handler for the operation; the handlers change
 * the shared peer, lobby and room tables and queue answers in per-peer buffers, which the end of
 * the pass flushes. Drop does not disconnect by itself: it marks the peer and leaves the rest to
 * Service, so references and loops over peers survive it. A player's slot can outlive its
 * connection, and rejoining, resuming and expiry all work on that slot.
 */
#include "net/server/RoomServer.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "net/server/SessionSecret.h"

namespace hf::net {

namespace {

// The server's values for the keys of a refused write, so the writer's copy heals.
ValueDict Correction(const ValueDict& current, const ValueDict& change) {
  // A key the server does not have goes back as a null Value, the same mark that ApplyProps takes
  // as a removal, so a property the writer added wrongly can disappear again.
  ValueDict out;
  for (auto& [k, v] : change) {
    auto it = current.find(k);
    out[k] = it == current.end() ? Value() : it->second;
  }
  return out;
}

// Both limits are inclusive. Key lengths count towards the bytes as well as the values, so long
// keys cannot get around the size limit.
bool PropsFit(const ValueDict& props, std::size_t maxKeys, std::size_t maxBytes) {
  if (props.size() > maxKeys) return false;
  std::size_t bytes = 0;
  for (auto& [k, v] : props) bytes += k.size() + WireSize(v);
  return bytes <= maxBytes;
}

// What the lobby would list of `props`.
std::size_t ListedBytes(const ValueDict& props, const std::vector<std::string>& lobbyKeys) {
  // Keys the room lists but has no property for cost nothing, so the sum depends on both arguments
  // and has to be taken again whenever a listed property changes.
  std::size_t bytes = 0;
  for (auto& key : lobbyKeys) {
    auto it = props.find(key);
    if (it != props.end()) bytes += key.size() + WireSize(it->second);
  }
  return bytes;
}

// Room names and nicknames end up in every client's lists and lines: valid UTF-8 without
// control characters.
bool ValidName(const std::string& s) {
  // Walks the string one code point at a time and decodes it by hand. An empty string passes;
  // CreateHere relies on that, because an empty room name asks the server to make one up.
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    // The high bits of the lead byte give the length: 110xxxxx starts two bytes, 1110xxxx three,
    // 11110xxx four. Anything else, such as a stray continuation byte, gets 0 and is refused, as
    // is a sequence that would run past the end of the string.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Indexed by length, this is the smallest code point that needs that many bytes. It refuses
    // overlong forms: 0xC0 0xAF decodes to 0x2F, which is below 0x80 and should have been a single
    // byte. The same test refuses surrogates and values past the end of Unicode.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    if (cp >= 0x80 && cp < 0xa0) return false;  // C1 controls
    i += len;
  }
  return true;
}

// Builds one message as bytes of its own, so that a single copy can be appended to the output of
// many peers or kept in a slot for a later resume.
template <class Body>
Bytes Framed(Op op, const Body& body) {
  PacketBuilder b;
  b.Add(op, body);
  return b.Take();
}

// No relayed message may outgrow a packet: a body this large is refused at the sender,
// leaving room for what the relay adds (sender, server time).
constexpr std::size_t kMaxRelayedBody = kMaxReliablePacket - 64;

// The id a peer has on its own link (the hosted-member bit taken off).
PeerId LinkId(PeerId id) { return id & 0x7fffffffu; }

// Where the server's own members connect on its in-process link.
constexpr const char* kHostedAddress = "hosted";
// A longer round trip is no sample worth keeping (a client that slept, or lies).
constexpr std::int64_t kMaxRoundTripUs = 5'000'000;

}  // namespace

// StatusLine prints every reason by its index, so a new enumerator needs a case here or it shows
// up as "?".
const char* DropReasonName(DropReason reason) {
  switch (reason) {
    case DropReason::ServerFull: return "server-full";
    case DropReason::AddressFull: return "address-full";
    case DropReason::Handshake: return "handshake";
    case DropReason::Version: return "version";
    case DropReason::InvalidName: return "invalid-name";
    case DropReason::Malformed: return "malformed";
    case DropReason::OverBudget: return "over-budget";
    case DropReason::SlowReader: return "slow-reader";
    case DropReason::Oversized: return "oversized";
    case DropReason::Removed: return "removed";
    case DropReason::NotAdmitted: return "not-admitted";
    case DropReason::Shutdown: return "shutdown";
  }
  return "?";
}

// Slots waiting out their TTL are not counted, and neither is the hosted member, which has no slot
// at all. A room with none but those is empty for CloseRoomIfEmpty.
std::size_t RoomServer::Room::activeCount() const {
  std::size_t n = 0;
  for (auto& [actor, slot] : players) n += slot.inactive ? 0 : 1;
  return n;
}

// The start time is taken once and subtracted from then on, so the server's own clock begins at
// zero.
RoomServer::RoomServer(Transport& transport, const TimeSource& time, ServerLimits limits)
    : transport_(transport), time_(time), limits_(limits), startUs_(time.NowUs()) {}

RoomServer::~RoomServer() = default;

// Microseconds since the server was made. Deadlines in this class and the times sent to clients
// are on this clock; hosted members work on the raw one of `time_`, and the two differ by
// `startUs_`.
std::int64_t RoomServer::NowUs() const { return time_.NowUs() - startUs_; }

// Gives the earliest moment at which a pass has work without new traffic, on the NowUs clock.
// INT64_MAX means that nothing is waiting.
std::int64_t RoomServer::NextDueUs() const {
  std::int64_t due = INT64_MAX;
  // The front is the earliest: deadlines are appended as peers connect and lie the same timeout
  // after it.
  if (!handshakeDeadlines_.empty()) due = handshakeDeadlines_.front().first;
  if (inactiveSlots_ > 0) due = std::min(due, nextExpiryUs_);
  for (const Hosted& h : hosted_) {
    std::int64_t at = h.member->NextDueUs();
    // Members report on the raw clock, so the start time comes off: with a start of 1,000,000 and
    // a member due at 1,500,000 the result is 500,000. INT64_MAX stands for "never" and is left
    // out, since the subtraction would turn it into an ordinary time.
    if (at != INT64_MAX) due = std::min(due, at - startUs_);
  }
  // A ticket's answer comes from the directory's thread, not the transport: look for it
  // often while one is awaited, so a redirect costs a round trip to the store, not a wait.
  if (!pendingTickets_.empty()) due = std::min(due, NowUs() + kTicketPollUs);
  // Kept rooms are remembered by version and name, not by pointer, because a room may be gone by
  // the time its entry is read. A deadline of 0 means that players came back.
  for (const auto& [version, name] : keptRooms_) {
    if (const Room* room = FindRoom(version, name); room && room->keptUntilUs > 0) {
      due = std::min(due, room->keptUntilUs);
    }
  }
  return due;
}

// Looks without making a lobby, so asking for an unknown version leaves nothing behind to free.
RoomServer::Room* RoomServer::FindRoom(const std::string& version, const std::string& name) const {
  auto lobby = lobbies_.find(version);
  if (lobby == lobbies_.end()) return nullptr;
  auto it = lobby->second.rooms.find(name);
  return it != lobby->second.rooms.end() ? it->second.get() : nullptr;
}

void RoomServer::CloseKeptRooms() {
  // Takes the whole list out and puts back the rooms that still have to wait. Entries of rooms
  // that are gone or in use again simply fall away.
  std::vector<std::pair<std::string, std::string>> kept;
  kept.swap(keptRooms_);
  const std::int64_t now = NowUs();
  for (auto& [version, name] : kept) {
    Room* found = FindRoom(version, name);
    if (!found || found->keptUntilUs == 0) continue;  // gone, or its players came back
    Room& room = *found;
    // A room whose member has stopped loses its reason to be kept, so it closes without waiting
    // for the deadline.
    if (room.activeCount() == 0 && (now >= room.keptUntilUs || !room.hosted)) {
      // CloseRoomIfEmpty sees a deadline that is set and already reached, so it neither starts
      // another wait nor returns early.
      room.keptUntilUs = now;  // closes now
      CloseRoomIfEmpty(room);
      continue;
    }
    keptRooms_.emplace_back(version, name);
  }
}

// Installs the maker of hosted members and the names of the calls they judge. The in-process link
// is made on the first call with a factory and stays through later calls, so members already
// connected to it keep working when the factory or the names change.
void RoomServer::SetHostedMembers(HostedMemberFactory factory, std::vector<std::string> judgedCalls) {
  hostedFactory_ = std::move(factory);
  judgedCalls_ = {judgedCalls.begin(), judgedCalls.end()};
  if (!hostedFactory_ || hostedNet_) return;
  hostedNet_ = std::make_unique<LoopbackNetwork>(time_);
  hostedLink_ = hostedNet_->Listen(kHostedAddress);
}

// Asks the factory for the room's member. The member is not in the room yet when this returns: it
// connects over the in-process link and enters through EnterAsHosted once its join is polled.
// Until then the room's master is an actor with no peer behind it.
void RoomServer::StartHosted(Room& room) {
  HostedMemberRequest request;
  request.room = room.name;
  request.gameVersion = room.version;
  request.sequence = hostedMade_++;
  request.time = &time_;
  // The callback captures the network itself and not the request, which is a local of this method
  // and gone once it returns.
  LoopbackNetwork* net = hostedNet_.get();
  request.connect = [net] { return net->Connect(kHostedAddress); };
  std::string error;
  std::unique_ptr<HostedMember> member;
  // An exception counts as a failure to make the member. The room then goes on with its players,
  // and the creator's join, already done, is not undone.
  try {
    member = hostedFactory_(request, error);
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (member) {
    // The entry points at the room, so it has to go before the room does; CloseRoomIfEmpty calls
    // EndHosted ahead of the erase for that reason.
    hosted_.push_back(Hosted{&room, std::move(member)});
    return;
  }
  // Cleared before the role is handed on, so the room is an ordinary one from here: EnterAsHosted
  // refuses it, and it closes as soon as it is empty.
  room.hosted = false;
  Log(ServerLogLevel::Warning, "room '" + room.name + "': no hosted member: " +
                                   (error.empty() ? std::string("it could not be made") : error) +
                                   "; the master role goes to the players");
  HandMasterToPlayers(room);
}

// Runs the members on the raw clock, not on NowUs. Those that stopped are collected first and
// ended after the loop, because EndHosted erases from `hosted_` and would invalidate the
// iteration.
void RoomServer::AdvanceHosted() {
  const std::int64_t now = time_.NowUs();
  std::vector<std::pair<Room*, std::string>> stopped;
  for (Hosted& h : hosted_) {
    // Asked before and after the step: a member that failed between passes is not advanced again,
    // and one that fails during its step is ended in the same pass.
    std::string why = h.member->failure();
    if (why.empty()) {
      try {
        h.member->Advance(now);
        why = h.member->failure();
      } catch (const std::exception& e) {
        why = e.what();
      }
    }
    if (!why.empty()) stopped.emplace_back(h.room, why);
  }
  for (auto& [room, why] : stopped) EndHosted(*room, why);
}

// Takes the member out of a room. A reason in `why` means that the room goes on: held calls are
// relayed and a player becomes master. An empty `why` means that the room is closing, so held
// calls are discarded and no one inherits the role.
void RoomServer::EndHosted(Room& room, const std::string& why) {
  std::unique_ptr<HostedMember> member;  // goes last, once the room no longer names it
  auto it = std::find_if(hosted_.begin(), hosted_.end(), [&](const Hosted& h) { return h.room == &room; });
  if (it != hosted_.end()) {
    member = std::move(it->member);
    hosted_.erase(it);
  }
  room.hosted = false;
  // What waited for its verdict goes on as it would have without a member.
  std::map<std::uint32_t, Room::HeldCall> held;
  // Swapped out so the room holds no calls while they are relayed. The map is ordered by id and
  // ids count upwards, so the calls go on in the order they came in.
  held.swap(room.held);
  if (!why.empty()) {
    for (auto& [id, call] : held) RelayRpc(nullptr, room, call.target, call.targetActor, call.event);
  }
  // Nobody is left to let a held stream go.
  for (auto& [actor, slot] : room.players) {
    if (auto p = peers_.find(slot.peer); p != peers_.end()) p->second.streamHeld = false;
  }
  if (room.observer != 0) {
    // The peer is cut loose from the room before it is queued for the drop. Otherwise
    // OnDisconnected would call LeaveRoom for it and come back here.
    auto p = peers_.find(room.observer);
    room.observer = 0;
    if (p != peers_.end()) {
      p->second.room = nullptr;
      p->second.actor = 0;
      // Queued directly instead of through Drop, so the member gets no error message and does not
      // appear in the statistics of dropped peers.
      if (!p->second.dropping) {
        p->second.dropping = true;
        toDrop_.push_back(p->first);
      }
    }
  }
  if (why.empty()) return;
  Log(ServerLogLevel::Warning,
      "room '" + room.name + "': its hosted member stopped: " + why + "; the master role goes to the players");
  HandMasterToPlayers(room);
}

// Gives the role to the active player with the lowest actor number: with 1 inactive and 3 and 5
// active, 3 gets it. With no active player the master becomes 0, nobody is told, and the next
// player to enter takes the role.
void RoomServer::HandMasterToPlayers(Room& room) {
  std::int32_t next = 0;
  for (auto& [a, slot] : room.players) {
    if (!slot.inactive) {
      next = a;
      break;
    }
  }
  if (room.master == next) return;
  room.master = next;
  if (next != 0) SendToRoom(room, Op::MasterChanged, ActorMsg{next});
}

// Lets the server's own member in as the room's observer. It gets an actor number but no slot, so
// it is missing from the player list and the player count, and the other members are not told that
// it joined.
void RoomServer::EnterAsHosted(Peer& peer, const std::string& roomName) {
  auto fail = [&](const std::string& why) {
    ++stats_.messagesRefused;
    Send(peer, Op::JoinFailed, JoinFailedMsg{false, ErrorCode::NotAllowed, why});
  };
  Lobby& lobby = LobbyOf(peer.version);
  auto it = lobby.rooms.find(roomName);
  if (it == lobby.rooms.end()) return fail("Game does not exist");
  Room& room = *it->second;
  // The room must expect a member and have none, so a second join over the in-process link is
  // turned away.
  if (!room.hosted || room.observer != 0) return fail("the room has no place for a hosted member");
  if (peer.inLobby) lobby.members.erase(peer.id);
  peer.inLobby = false;
  peer.room = &room;
  peer.actor = kHostedActor;
  // CreateHere normally names the hosted actor as master from the start, and then nobody needs
  // telling.
  if (room.master != kHostedActor) {
    room.master = kHostedActor;
    SendToRoom(room, Op::MasterChanged, ActorMsg{kHostedActor});
  }
  // Set after the broadcast above, because SendToRoom also serves the observer; the member learns
  // who is master from its own snapshot instead.
  room.observer = peer.id;
  for (auto& [a, slot] : room.players) TellHostedAccount(room, slot);
  SendJoinSnapshot(peer, room, kHostedActor);
}

// Passes a player's account to the hosted member and to nobody else. It runs for all slots when
// the member enters and for one slot when a player enters, so either may come first. Players
// admitted without an account are passed over.
void RoomServer::TellHostedAccount(Room& room, const Slot& slot) {
  if (room.observer == 0 || slot.account.empty()) return;
  auto it = peers_.find(room.observer);
  if (it != peers_.end()) Send(it->second, Op::MemberAccount, MemberAccountMsg{slot.actor, slot.account});
}

std::size_t RoomServer::roomCount() const {
  std::size_t n = 0;
  for (auto& [version, lobby] : lobbies_) n += lobby.rooms.size();
  return n;
}

// The drop counts are read by the same index that Drop writes, which is the order of the
// DropReason enumerators.
std::string RoomServer::StatusLine() const {
  std::string line = std::to_string(peers_.size()) + " peers, " + std::to_string(roomCount()) +
                     " rooms, " + std::to_string(lobbies_.size()) + " lobbies; messages " +
                     std::to_string(stats_.messagesReceived) + " in, " +
                     std::to_string(stats_.messagesSent) + " out, " +
                     std::to_string(stats_.messagesRefused) + " refused, " +
                     std::to_string(stats_.messagesMalformed) + " malformed; " +
                     std::to_string(stats_.peersDropped) + " peers dropped (";
  for (std::size_t i = 0; i < kDropReasons; ++i) {
    if (i) line += ", ";
    line += std::string(DropReasonName(static_cast<DropReason>(i))) + " " + std::to_string(stats_.drops[i]);
  }
  return line + "); " + std::to_string(stats_.lobbiesFreed) + " lobbies freed; " +
         std::to_string(stats_.streamsThrottled) + " streams held to their share; " +
         std::to_string(transport_.stats().kernelDrops) + " datagrams dropped by the kernel";
}

// Info lines go straight out; warnings and errors pass the flood guard, which may swallow them.
// Summaries that are due are written first, so they appear ahead of the line that follows them.
void RoomServer::Log(ServerLogLevel level, const std::string& line) {
  if (level != ServerLogLevel::Info) {
    const double now = time_.NowUs() * 1e-6;
    FlushLogSummaries(now);
    if (!logFloodGuard_.Admit(static_cast<int>(level), line, now)) return;
  }
  Emit(level, line);
}

// Service calls this too at the start of a pass, so a summary comes out even when no further
// warning arrives to trigger it.
void RoomServer::FlushLogSummaries(double nowS) {
  for (auto& s : logFloodGuard_.Due(nowS)) Emit(static_cast<ServerLogLevel>(s.level), s.text);
}

// A log callback, where one is set, replaces spdlog entirely; a line never goes to both.
void RoomServer::Emit(ServerLogLevel level, const std::string& line) {
  if (log_) return log_(level, line);
  switch (level) {
    case ServerLogLevel::Info: spdlog::info("{}", line); break;
    case ServerLogLevel::Warning: spdlog::warn("{}", line); break;
    case ServerLogLevel::Error: spdlog::error("{}", line); break;
  }
}

// Turns the events of one link into calls on peers. Ids of the two links may coincide, so those of
// the in-process link carry an extra bit in `peers_`: link id 5 on both gives two different keys.
// LinkOf and LinkId lead back to the right link and its own id.
void RoomServer::PollLink(Transport& link, PeerId idBit) {
  events_.clear();
  link.Poll(events_);
  for (auto& e : events_) {
    PeerId id = e.peer | idBit;
    switch (e.type) {
      case TransportEvent::Type::Connected:
        OnConnected(id);
        // The entry is there even if OnConnected turned the peer away, since Drop only marks it.
        // The mark has to be set before the peer's first packet is handled, because budgets,
        // admission and the hosted operations depend on it.
        if (idBit) peers_[id].hosted = true;
        break;
      case TransportEvent::Type::Disconnected: OnDisconnected(id); break;
      case TransportEvent::Type::Received: {
        // Packets of a peer that was already removed are ignored.
        auto it = peers_.find(id);
        if (it != peers_.end()) OnPacket(it->second, e.channel, e.data);
        break;
      }
    }
  }
}

// Runs one pass, and the order matters: input is handled first, then drops, expiries and hosted
// members change the rooms, then the room lists are built from the result, and the flush at the
// end sends everything in as few packets as it can.
void RoomServer::Service() {
  FlushLogSummaries(time_.NowUs() * 1e-6);
  PollLink(transport_, 0);
  if (hostedLink_) PollLink(*hostedLink_, kHostedPeerBit);
  DropSilentPeers();
  // By index: dropping one may end a room's hosted member, whose link is dropped too.
  for (std::size_t i = 0; i < toDrop_.size(); ++i) {
    PeerId id = toDrop_[i];
    auto it = peers_.find(id);
    if (it == peers_.end()) continue;
    // Its last answers (why it is being dropped) go out before the disconnect.
    if (!it->second.out.empty()) LinkOf(id).Send(LinkId(id), Channel::Reliable, it->second.out.bytes());
    // The peer is taken out here without waiting for the link to report the disconnect. If that
    // event still arrives later, OnDisconnected finds no such peer and returns.
    OnDisconnected(id);
    LinkOf(id).Disconnect(LinkId(id));
  }
  toDrop_.clear();
  // The count and the earliest expiry spare most passes the walk over all slots of all rooms.
  if (inactiveSlots_ > 0 && NowUs() >= nextExpiryUs_) ExpireInactive();
  if (!hosted_.empty()) {
    // The members see what this pass brought, and what they answer goes out in it.
    for (Hosted& h : hosted_) {
      // A member that has not joined yet has no observer entry, so there is nothing to flush for
      // it.
      auto it = h.room->observer ? peers_.find(h.room->observer) : peers_.end();
      if (it != peers_.end()) FlushPeer(it->second);
    }
    AdvanceHosted();
    // Polled a second time to pick up what the members sent while they were advanced; otherwise
    // their verdicts and other answers would wait for the next pass.
    PollLink(*hostedLink_, kHostedPeerBit);
  }
  if (directory_) ServiceDirectory();
  if (!keptRooms_.empty()) CloseKeptRooms();
  // Comes after the steps that change rooms and before the flush, so several changes in one pass
  // cost a single list, and it leaves in this pass.
  PushRoomLists();
  FlushPeers();
  transport_.Flush();
  if (hostedLink_) hostedLink_->Flush();
}

// FlushPeer may drop a peer, but that leaves `peers_` as it is, so this loop can go on.
void RoomServer::FlushPeers() {
  for (auto& [id, peer] : peers_) FlushPeer(peer);
}

// Sends the two buffers of a peer, each on its own channel. The queue is checked after the buffer
// is cleared, so the bytes just handed to the link are not counted twice. If that check drops the
// peer, the error it queues goes out in the drop loop of the next pass.
void RoomServer::FlushPeer(Peer& peer) {
  if (!peer.out.empty()) {
    LinkOf(peer.id).Send(LinkId(peer.id), Channel::Reliable, peer.out.bytes());
    peer.out.Clear();
    CheckQueue(peer);
  }
  if (!peer.streamOut.empty()) {
    LinkOf(peer.id).Send(LinkId(peer.id), Channel::Unsequenced, peer.streamOut.bytes());
    peer.streamOut.Clear();
  }
}

// Makes room when the newest message took the buffer over a packet's limit. `firstNewByte` is
// where that message starts. If the limit were 1,000 bytes and the buffer held 900 plus a new
// message of 400, the 900 would be sent as a packet and the 400 would stay.
void RoomServer::SplitOutput(Peer& peer, std::size_t firstNewByte) {
  if (firstNewByte > 0) {
    LinkOf(peer.id).Send(LinkId(peer.id), Channel::Reliable,
                    std::span<const std::uint8_t>(peer.out.bytes().data(), firstNewByte));
    peer.out.EraseFront(firstNewByte);
    CheckQueue(peer);
    // CheckQueue may just have dropped the peer and put the reason into the buffer, which must not
    // be cleared below.
    if (peer.dropping) return;
  }
  if (peer.out.size() <= kMaxReliablePacket) return;
  // One message larger than any packet: it cannot be delivered, and a peer that misses
  // part of the room's traffic would go wrong quietly, so it is disconnected instead.
  // The senders' limits keep this from happening; it is the last line of defence.
  std::size_t size = peer.out.size();
  // The oversized message is thrown away first, so that the error Drop adds has a packet it can
  // travel in.
  peer.out.Clear();
  Drop(peer, DropReason::Oversized, Op::Hello, ErrorCode::BadMessage,
       "a message of " + std::to_string(size) + " bytes for this client does not fit a packet");
}

// Counts what the link still holds for the peer together with what waits in its buffer. Reliable
// data for a client that does not read would otherwise pile up in memory without end.
void RoomServer::CheckQueue(Peer& peer) {
  if (peer.dropping) return;
  std::size_t queued = LinkOf(peer.id).QueuedBytes(LinkId(peer.id)) + peer.out.size();
  if (queued <= limits_.maxQueuedBytes) return;
  Drop(peer, DropReason::SlowReader, Op::Hello, ErrorCode::BadMessage,
       "this client is not taking in what it is sent (" + std::to_string(queued) + " bytes waiting)");
}

// Starts a disconnect and does not finish it: the peer stays in `peers_` with its room until
// Service reaches it, so callers may keep using their reference. The first reason wins; later
// calls for the same peer do nothing and are not counted.
void RoomServer::Drop(Peer& peer, DropReason reason, Op op, ErrorCode code, const std::string& why) {
  if (peer.dropping) return;
  Log(ServerLogLevel::Warning, "dropping peer " + std::to_string(peer.id) + ": " + why);
  peer.dropping = true;
  // Written straight into the buffer and counted by hand just below.
  peer.out.Add(Op::Error, ErrorMsg{static_cast<std::uint8_t>(op), code, why});
  ++stats_.messagesSent;
  ++stats_.peersDropped;
  ++stats_.drops[static_cast<std::size_t>(reason)];
  toDrop_.push_back(peer.id);
}

// The deadlines are in order, so the loop stops at the first one still ahead. An entry is not
// removed when its peer says Hello; it stays until it is due and is then skipped.
void RoomServer::DropSilentPeers() {
  std::int64_t now = NowUs();
  while (!handshakeDeadlines_.empty() && handshakeDeadlines_.front().first <= now) {
    PeerId id = handshakeDeadlines_.front().second;
    handshakeDeadlines_.pop_front();
    auto it = peers_.find(id);
    if (it == peers_.end() || it->second.welcomed) continue;
    Drop(it->second, DropReason::Handshake, Op::Hello, ErrorCode::BadMessage,
         "no Hello within " + std::to_string(limits_.handshakeTimeoutUs / 1000) + " ms of connecting");
  }
}

// Refills three token buckets by the time passed and caps them at their burst. At 20 calls a
// second, a quarter of a second adds 5 call tokens. The bursts bound what a quiet client can save
// up.
void RoomServer::RefillBudgets(Peer& peer) {
  std::int64_t now = NowUs();
  double seconds = static_cast<double>(now - peer.lastRefillUs) / 1e6;
  peer.lastRefillUs = now;
  // Several packets handled at the same reading of the clock share one refill.
  if (seconds <= 0) return;
  peer.rpcTokens = std::min(limits_.rpcBurst, peer.rpcTokens + seconds * limits_.rpcsPerSecond);
  peer.byteTokens = std::min(limits_.byteBurst, peer.byteTokens + seconds * limits_.bytesPerSecond);
  peer.fanOutTokens =
      std::min(limits_.fanOutBurst, peer.fanOutTokens + seconds * limits_.fanOutBytesPerSecond);
}

// Decides whether a stream from `sender` still fits that sender's part of the receiver's downlink.
// Each pair has a bucket of its own, so one busy sender cannot use up the others' part. At 60,000
// bytes a second and 3 senders each gets 20,000, and the tenth of a second that may burst is 2,000
// unless two full packets are more.
bool RoomServer::TakeStreamShare(Peer& receiver, std::int32_t sender, std::size_t senders,
                                 std::size_t bytes) {
  const double rate = limits_.streamDownlinkBytesPerSecond / static_cast<double>(std::max<std::size_t>(1, senders));
  // A tenth of a second of the share, so a burst of it adds little delay on a slow
  // link, and never less than a couple of full packets.
  const double burst = std::max(rate / 10, 2.0 * kMaxUnsequencedPacket);
  const std::int64_t now = NowUs();
  auto [it, added] = receiver.streamShares.try_emplace(sender);
  Peer::Share& share = it->second;
  // A sender new to this receiver starts with a full bucket, so its first streams are not held
  // back.
  if (added) {
    share.tokens = burst;
  } else {
    share.tokens = std::min(burst, share.tokens + static_cast<double>(now - share.lastRefillUs) / 1e6 * rate);
  }
  share.lastRefillUs = now;
  // A stream that does not fit takes no tokens. The caller skips it for this receiver and does not
  // queue it, so a smaller one may pass right after.
  if (share.tokens < static_cast<double>(bytes)) return false;
  share.tokens -= static_cast<double>(bytes);
  return true;
}

// Registers the peer before deciding whether to keep it, because a refused peer needs a buffer for
// the reason and OnDisconnected has to find it. `full` is read before the insertion: with a limit
// of 100, the peer that finds 99 others stays and the one that finds 100 is turned away.
void RoomServer::OnConnected(PeerId id) {
  bool full = peers_.size() >= limits_.maxPeers;
  Peer& p = peers_[id];
  p.id = id;
  p.address = LinkOf(id).PeerAddress(LinkId(id));
  p.lastRefillUs = NowUs();
  p.rpcTokens = limits_.rpcBurst;
  p.byteTokens = limits_.byteBurst;
  p.fanOutTokens = limits_.fanOutBurst;
  // Refused peers are counted too, since OnDisconnected takes one off for any peer with an
  // address.
  if (!p.address.empty()) ++peersByAddress_[p.address];
  // Turned away with a reason: the peer is told before the disconnect.
  if (full) {
    return Drop(p, DropReason::ServerFull, Op::Hello, ErrorCode::ServerFull, "server full");
  }
  // The count already includes this peer, so exactly the limit is still allowed.
  if (!p.address.empty() && peersByAddress_[p.address] > limits_.maxPeersPerAddress) {
    return Drop(p, DropReason::AddressFull, Op::Hello, ErrorCode::ServerFull,
                "too many connections from this address");
  }
  // Peers turned away above get no deadline; they are queued for the drop already.
  handshakeDeadlines_.emplace_back(p.lastRefillUs + limits_.handshakeTimeoutUs, id);
}

// Undoes what the peer holds: its place in a room, its lobby membership and its count for the
// address. It runs both on the link's event and from the drop loop, and the second run finds
// nothing. The entry is erased last because `peer` refers into it.
void RoomServer::OnDisconnected(PeerId id) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  Peer& peer = it->second;
  // The slot is kept only if the room has a player TTL, and it can then be resumed with its
  // secret. For a hosted member this ends its service in the room.
  if (peer.room) LeaveRoom(peer, /*becomeInactive=*/true, /*linkLost=*/true);
  if (peer.inLobby) {
    LobbyOf(peer.version).members.erase(id);
    FreeLobbyIfUnused(peer.version);
  }
  if (!peer.address.empty()) {
    auto a = peersByAddress_.find(peer.address);
    if (a != peersByAddress_.end() && --a->second == 0) peersByAddress_.erase(a);
  }
  peers_.erase(it);
}

// A lobby lives as long as it has a member or a room. Clients choose the version string, so
// without this each new string would leave an entry behind.
void RoomServer::FreeLobbyIfUnused(const std::string& version) {
  auto it = lobbies_.find(version);
  if (it == lobbies_.end() || !it->second.members.empty() || !it->second.rooms.empty()) return;
  lobbies_.erase(it);
  ++stats_.lobbiesFreed;
}

// For input that breaks the protocol: it is answered, logged as a warning and counted against the
// peer. Requests that are well formed but not allowed go to Refuse, which costs no strike.
void RoomServer::Strike(Peer& peer, Op op, const std::string& why) {
  ++stats_.messagesMalformed;
  Log(ServerLogLevel::Warning, "peer " + std::to_string(peer.id) + ": " + why);
  Send(peer, Op::Error, ErrorMsg{static_cast<std::uint8_t>(op), ErrorCode::BadMessage, why});
  // Tested for equality, so the drop is asked for once, when the count reaches the limit.
  if (++peer.strikes == limits_.strikesBeforeDrop) {
    Drop(peer, DropReason::Malformed, op, ErrorCode::BadMessage, "too many malformed messages");
  }
}

// Logged at Info level, since a correct client may run into a refusal, for instance when the room
// changed while its message was on the way.
void RoomServer::Refuse(Peer& peer, Op op, ErrorCode code, const std::string& why) {
  ++stats_.messagesRefused;
  Log(ServerLogLevel::Info,
      "peer " + std::to_string(peer.id) + ": " + OpName(op) + " refused: " + why);
  Send(peer, Op::Error, ErrorMsg{static_cast<std::uint8_t>(op), code, why});
}

// Charges the packet to the peer's budgets before reading it, then handles its messages in order.
// Hosted members pay nothing. Running out of a budget drops the peer and does not merely refuse
// the message.
void RoomServer::OnPacket(Peer& peer, Channel channel, std::span<const std::uint8_t> data) {
  if (peer.dropping) return;
  if (data.size() > kMaxReliablePacket) {
    return Drop(peer, DropReason::Oversized, Op::Hello, ErrorCode::BadMessage,
                "a packet of " + std::to_string(data.size()) + " bytes is over the limit of " +
                    std::to_string(kMaxReliablePacket));
  }
  RefillBudgets(peer);
  if (!peer.hosted) peer.byteTokens -= static_cast<double>(data.size());
  if (peer.byteTokens < 0) {
    return Drop(peer, DropReason::OverBudget, Op::Hello, ErrorCode::NotAllowed,
                "over the budget of " + std::to_string(static_cast<long long>(limits_.bytesPerSecond)) +
                    " bytes a second");
  }
  if (peer.room && !peer.hosted) {
    // What a packet costs here is its size times the number of members it may be sent on to: 200
    // bytes with 7 others cost 1,400 tokens. The whole packet is charged, whether or not its
    // messages end up relayed.
    peer.fanOutTokens -= static_cast<double>(data.size() * OthersIn(*peer.room));
    if (peer.fanOutTokens < 0) {
      return Drop(peer, DropReason::OverBudget, Op::Hello, ErrorCode::NotAllowed,
                  "over the budget of " +
                      std::to_string(static_cast<long long>(limits_.fanOutBytesPerSecond)) +
                      " bytes a second sent on to the room");
    }
  }
  std::string fault = ForEachMessage(
      data, limits_.maxMessagesPerPacket, [&](std::uint8_t op, WireReader& body) {
        // An earlier message in the same packet may have dropped the peer; the remaining ones are
        // then ignored.
        if (peer.dropping) return;
        ++stats_.messagesReceived;
        // This value is used for naming the operation in answers. An unknown number is reported
        // under Hello and never cast to an enumerator; Handle gets the raw number and strikes it.
        Op o = IsClientOp(op) ? static_cast<Op>(op) : Op::Hello;
        bool streamOp = op == static_cast<std::uint8_t>(Op::Serialize);
        // Streams belong on the unsequenced channel and everything else on the reliable one.
        // Comparing the two conditions catches a mismatch in either direction.
        if (streamOp != (channel == Channel::Unsequenced)) {
          Strike(peer, o, std::string("operation ") + std::to_string(op) + " on the wrong channel");
          return;
        }
        if (body.remaining() > kMaxRelayedBody) {
          return Refuse(peer, o, ErrorCode::BadMessage, "message too large to relay");
        }
        // The order of the conditions matters: a token is taken only for a remote call by a
        // client. A balance of 1 falls to 0 and passes; one of 0.5 falls to -0.5 and drops the
        // peer.
        if (o == Op::Rpc && !peer.hosted && (peer.rpcTokens -= 1) < 0) {
          return Drop(peer, DropReason::OverBudget, Op::Rpc, ErrorCode::NotAllowed,
                      "over the budget of " + std::to_string(static_cast<long long>(limits_.rpcsPerSecond)) +
                          " remote calls a second");
        }
        // Counted before it is handled: a LeaveRoom counts, the join it answers does not.
        if (peer.room && IsClientOp(op) && IsRoomMessage(o)) {
          // OnResume reports this count, which tells a returning client how many of its messages
          // the server got. SlotOf gives null where nothing can be resumed.
          if (Slot* slot = SlotOf(peer)) ++slot->handled;
        }
        Handle(peer, op, body);
      });
  if (!fault.empty()) Strike(peer, Op::Hello, fault);
}

// Reads a body within the decode limits. On failure it has already struck the peer, so the caller
// just leaves the message alone.
template <class M>
bool RoomServer::Decode(Peer& peer, std::uint8_t op, WireReader& body, M& msg) {
  if (ReadBody(body, msg, limits_.decode)) return true;
  std::string why = std::string(OpName(static_cast<Op>(op))) + ": " + body.reason();
  if (!body.detail().empty()) why += " (" + body.detail() + ")";
  Strike(peer, static_cast<Op>(op), why);
  return false;
}

// Until the Hello has been accepted, any other operation is a strike, so the handlers may rely on
// the peer's version and nickname being set.
void RoomServer::Handle(Peer& peer, std::uint8_t op, WireReader& body) {
  if (!IsClientOp(op)) return Strike(peer, Op::Hello, "unknown operation " + std::to_string(op));
  Op o = static_cast<Op>(op);
  if (!peer.welcomed && o != Op::Hello) return Strike(peer, o, "operation before the handshake");

// Expands to a case that decodes the body into `m` and runs the call only if that worked.
// Operations without content decode an EmptyMsg as well, so their bodies are checked like the
// rest.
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
    HF_OP(Verdict, VerdictMsg, OnVerdict(peer, m))
    HF_OP(RemovePlayer, RemovePlayerMsg, OnRemovePlayer(peer, m))
    HF_OP(Resume, ResumeMsg, OnResume(peer, m))
    HF_OP(RedeemTicket, RedeemTicketMsg, OnRedeemTicket(peer, m))
    HF_OP(HoldStream, HoldStreamMsg, OnHoldStream(peer, m))
    case Op::TimeRequest: {
      TimeRequestMsg m;
      if (Decode(peer, op, body, m)) OnTimeRequest(peer, m);
      break;
    }
    default: Strike(peer, Op::Hello, "unknown operation " + std::to_string(op)); break;
  }
#undef HF_OP
}

// Admits a connection. The protocol is compared first, then the nickname, then the ticket, and a
// failure at any of them drops the peer. `welcomed` is set once all have passed.
void RoomServer::OnHello(Peer& peer, const HelloMsg& m) {
  if (peer.welcomed) return Refuse(peer, Op::Hello, ErrorCode::NotAllowed, "already connected");
  if (m.protocol != kProtocolVersion) {
    ++stats_.messagesRefused;
    return Drop(peer, DropReason::Version, Op::Hello, ErrorCode::VersionMismatch,
                "protocol version mismatch: the client speaks room-network protocol " +
                    std::to_string(m.protocol) + ", this server " +
                    std::to_string(kProtocolVersion) + "; client and server must come from "
                    "releases that speak the same protocol");
  }
  if (!ValidName(m.nickname)) {
    ++stats_.messagesRefused;
    return Drop(peer, DropReason::InvalidName, Op::Hello, ErrorCode::InvalidName,
                "invalid name: the nickname holds control characters or is not UTF-8");
  }
  // The check is optional and is not asked about the server's own members. Without it the account
  // stays empty; the hosted member is then told nothing, and OnResume compares two empty accounts.
  if (helloCheck_ && !peer.hosted) {
    HelloAdmission admission = helloCheck_(m.ticket);
    if (!admission.admitted) {
      ++stats_.messagesRefused;
      return Drop(peer, DropReason::NotAdmitted, Op::Hello, ErrorCode::NotAdmitted,
                  "not admitted: " + admission.reason);
    }
    peer.account = std::move(admission.account);
  }
  peer.welcomed = true;
  peer.version = m.gameVersion;
  peer.nickname = m.nickname;
  Send(peer, Op::Welcome, WelcomeMsg{NowUs()});
}

// Sends the current list at once. Later changes reach the peer through PushRoomLists for as long
// as it is a member of the lobby.
void RoomServer::OnJoinLobby(Peer& peer) {
  if (peer.room) return Refuse(peer, Op::JoinLobby, ErrorCode::AlreadyInRoom, "in a room");
  Lobby& lobby = LobbyOf(peer.version);
  peer.inLobby = true;
  lobby.members.insert(peer.id);
  Send(peer, Op::LobbyJoined, EmptyMsg{});
  SendFramed(peer, ListPages(peer.version, lobby));
}

// Decides which node gets the new room. Without a directory, or when PlaceNewRoom names no other
// node, it is made here. A peer already in a room goes straight to CreateHere, which has the
// refusal for it.
void RoomServer::OnCreateRoom(Peer& peer, CreateRoomMsg& m) {
  if (directory_ && !peer.room && !peer.hosted) {
    // Without this a name in use on another node could be taken twice in the fleet. The view may
    // lag behind, as it is only the newest one received.
    if (!m.name.empty() && fleet_ && fleet_->Find(peer.version, m.name)) {
      ++stats_.messagesRefused;
      return Send(peer, Op::JoinFailed,
                  JoinFailedMsg{true, ErrorCode::NameTaken, "A game with this name already exists"});
    }
    const std::string node = PlaceNewRoom();
    if (!node.empty()) {
      // The request is written out again in full, so its options and properties go along with the
      // redirect and not just the room's name.
      Bytes request;
      WireWriter w(request);
      m.Write(w);
      return Redirect(peer, /*create=*/true, node, m.name, request);
    }
  }
  CreateHere(peer, m);
}

// Checks everything before making anything, so a refused request leaves no room behind. On success
// the creator is already a member when this returns.
void RoomServer::CreateHere(Peer& peer, CreateRoomMsg& m) {
  auto fail = [&](ErrorCode code, const std::string& why) {
    ++stats_.messagesRefused;
    Send(peer, Op::JoinFailed, JoinFailedMsg{true, code, why});
    FreeLobbyIfUnused(peer.version);  // looking it up may have made it
  };
  if (peer.room) return fail(ErrorCode::AlreadyInRoom, "already in a room");
  if (peer.hosted) return fail(ErrorCode::NotAllowed, "a hosted member creates no rooms");
  if (draining_) return fail(ErrorCode::ServerFull, "this server is shutting down and takes no new rooms");
  if (!ValidName(m.name)) {
    return fail(ErrorCode::InvalidName, "invalid name: the room name holds control characters or is not UTF-8");
  }
  if (m.lobbyKeys.size() > limits_.maxPropertiesPerScope) {
    return fail(ErrorCode::BadMessage, "too many lobby-listed keys");
  }
  if (ListedBytes(m.props, m.lobbyKeys) > kMaxListedPropertyBytes) {
    return fail(ErrorCode::BadMessage,
                "lobby-listed properties over " + std::to_string(kMaxListedPropertyBytes) + " bytes");
  }
  // From here on a failure may leave a lobby with nobody in it, which `fail` frees again.
  Lobby& lobby = LobbyOf(peer.version);
  if (m.name.empty()) {
    // Not a name the rest of the fleet lists either.
    do m.name = "room-" + std::to_string(++generatedNames_);
    while (lobby.rooms.count(m.name) || (fleet_ && fleet_->Find(peer.version, m.name)));
  }
  if (lobby.rooms.count(m.name)) return fail(ErrorCode::NameTaken, "A game with this name already exists");
  if (roomCount() >= limits_.maxRooms) return fail(ErrorCode::TooManyRooms, "too many rooms");
  // A rate of 0 asks for the default, which is filled in below; other values have to be one of the
  // supported rates.
  if (m.streamRate != 0 && !IsRoomStreamRate(m.streamRate)) {
    return fail(ErrorCode::NotAllowed, "a room streams 10, 20 or 30 times a second, not " +
                                           std::to_string(m.streamRate));
  }
  if (!PropsFit(m.props, limits_.maxPropertiesPerScope, kMaxRoomPropertyBytes) ||
      !PropsFit(m.playerProps, limits_.maxPropertiesPerScope, kMaxPlayerPropertyBytes)) {
    return fail(ErrorCode::BadMessage, "too many or too large properties");
  }
  auto room = std::make_unique<Room>();
  room->name = m.name;
  room->version = peer.version;
  // Asking for no limit or for more than the server allows gives the server's own limit, not a
  // refusal. The TTL below is capped in the same way.
  room->maxPlayers = (m.maxPlayers == 0 || m.maxPlayers > limits_.maxPlayersPerRoom)
                         ? limits_.maxPlayersPerRoom
                         : m.maxPlayers;
  room->open = m.open;
  room->visible = m.visible;
  room->playerTtlMs = std::min(m.playerTtlMs, limits_.maxPlayerTtlMs);
  room->streamRate = m.streamRate == 0 ? kDefaultStreamRate : m.streamRate;
  // Copied through ApplyProps so that null values are left out instead of being stored.
  ApplyProps(room->props, m.props);
  room->lobbyKeys = std::move(m.lobbyKeys);
  // The room lives on the heap, so this reference stays good after the pointer moves into the map.
  // Peers and hosted members point at the room on the same ground.
  Room& r = *room;
  lobby.rooms.emplace(r.name, std::move(room));
  if (hostedFactory_) {
    // The member to come is the master from the start, so no player ever holds the role.
    r.hosted = true;
    r.master = kHostedActor;
  }
  // The creator enters before the member is started: if the member cannot be made,
  // HandMasterToPlayers finds a player to give the role to.
  EnterRoom(peer, r, std::move(m.playerProps));
  if (r.hosted) StartHosted(r);
}

// Sorts joins by who asks and where the room is: the server's own members go to EnterAsHosted, a
// room on another node leads to a redirect, and the rest are handled here.
void RoomServer::OnJoinRoom(Peer& peer, JoinRoomMsg& m) {
  auto fail = [&](ErrorCode code, const std::string& why) {
    ++stats_.messagesRefused;
    Send(peer, Op::JoinFailed, JoinFailedMsg{false, code, why});
    FreeLobbyIfUnused(peer.version);  // looking it up may have made it
  };
  if (peer.room) return fail(ErrorCode::AlreadyInRoom, "already in a room");
  if (peer.hosted) return EnterAsHosted(peer, m.name);
  auto local = lobbies_.find(peer.version);
  // A room on this node is preferred to one of the same name in the fleet's view. The lobby is
  // looked up with find, so a peer that is sent elsewhere leaves no empty lobby here.
  if (directory_ && fleet_ && (local == lobbies_.end() || !local->second.rooms.count(m.name))) {
    if (const FleetView::RemoteRoom* remote = fleet_->Find(peer.version, m.name)) {
      Bytes request;
      WireWriter w(request);
      m.Write(w);
      return Redirect(peer, /*create=*/false, fleet_->nodes[remote->node].address, m.name, request);
    }
  }
  JoinHere(peer, m);
}

// Joins a room of this node. It checks again that the peer is in no room, so it does not depend on
// what its caller tested.
void RoomServer::JoinHere(Peer& peer, JoinRoomMsg& m) {
  auto fail = [&](ErrorCode code, const std::string& why) {
    ++stats_.messagesRefused;
    Send(peer, Op::JoinFailed, JoinFailedMsg{false, code, why});
    FreeLobbyIfUnused(peer.version);  // looking it up may have made it
  };
  if (peer.room) return fail(ErrorCode::AlreadyInRoom, "already in a room");
  Lobby& lobby = LobbyOf(peer.version);
  auto it = lobby.rooms.find(m.name);
  if (it == lobby.rooms.end()) return fail(ErrorCode::RoomNotFound, "Game does not exist");
  Room& room = *it->second;
  if (!room.open) return fail(ErrorCode::RoomClosed, "Game closed");
  // Slots past their TTL go first. Otherwise a join that arrives before the next regular expiry
  // would be told that the room is full.
  ExpireInactive(room);
  // A room is full with its active players and the inactive slots still waiting; the
  // player of one of those takes its own slot back.
  if (!ReclaimableSlot(room, peer) && room.players.size() >= room.maxPlayers) {
    return fail(ErrorCode::RoomFull, "Game full");
  }
  if (!PropsFit(m.playerProps, limits_.maxPropertiesPerScope, kMaxPlayerPropertyBytes)) {
    return fail(ErrorCode::BadMessage, "too many or too large properties");
  }
  EnterRoom(peer, room, std::move(m.playerProps));
}

// Finds the slot this same connection left earlier. The match is on the connection's id, so it
// serves a client that left and stayed connected; one that lost its link comes back through
// OnResume with its secret.
RoomServer::Slot* RoomServer::ReclaimableSlot(Room& room, const Peer& peer) {
  for (auto& [actor, slot] : room.players) {
    if (slot.inactive && slot.leftBy == peer.id) return &slot;
  }
  return nullptr;
}

// Actor numbers are reused from the lowest free one, so they never exceed the room's
// size (at most 255) however many players came and went.
std::int32_t RoomServer::LowestFreeActor(const Room& room) {
  // Relies on the players being ordered by actor number: it counts along until a number is
  // missing. With 1, 2 and 4 taken it stops at 4 and returns 3.
  std::int32_t actor = 1;
  for (auto& [a, slot] : room.players) {
    if (a != actor) break;
    ++actor;
  }
  return actor;
}

// Puts a peer into a room, in its old slot or in a new one. The caller has already checked for
// space and the size of the properties. In both cases the snapshot goes to the peer first, then
// its resume secret, then the others hear of it.
void RoomServer::EnterRoom(Peer& peer, Room& room, ValueDict playerProps) {
  // Calls off the closing of a room that was kept while empty; CloseKeptRooms drops its entry on
  // seeing the 0.
  room.keptUntilUs = 0;
  if (peer.inLobby) LobbyOf(peer.version).members.erase(peer.id);
  peer.inLobby = false;
  if (Slot* back = ReclaimableSlot(room, peer)) {
    // Back in its own slot: the same actor number, its objects and properties kept, the
    // new join's properties applied over them.
    back->inactive = false;
    back->peer = peer.id;
    back->leftBy = 0;
    back->nickname = peer.nickname;
    back->account = peer.account;
    ApplyProps(back->props, playerProps);
    --inactiveSlots_;
    // The role is vacant only if no active player and no hosted member held it.
    if (room.master == 0) room.master = back->actor;
    peer.room = &room;
    peer.actor = back->actor;
    back->secret.clear();  // counting starts again with the new secret
    SendJoinSnapshot(peer, room, back->actor);
    TellHostedAccount(room, *back);
    HandOutSecret(peer, room, *back);
    PlayerJoinedMsg joined{PlayerInfo{back->actor, back->nickname, back->props, false}};
    SendToRoom(room, Op::PlayerJoined, joined, back->actor);
    MarkListDirty(room);
    return;
  }
  Slot slot;
  slot.actor = LowestFreeActor(room);
  slot.peer = peer.id;
  slot.nickname = peer.nickname;
  slot.account = peer.account;
  ApplyProps(slot.props, playerProps);
  // In a hosted room the master is the hosted actor from the start, so this does not give the role
  // to the creator.
  if (room.master == 0) room.master = slot.actor;
  peer.room = &room;
  peer.actor = slot.actor;
  // Stored before the snapshot is made, so that the player finds itself in the list. The secret
  // has to go into this stored slot, not into the local copy.
  Slot& placed = room.players.emplace(slot.actor, slot).first->second;
  SendJoinSnapshot(peer, room, slot.actor);
  TellHostedAccount(room, slot);
  HandOutSecret(peer, room, placed);
  PlayerJoinedMsg joined{PlayerInfo{slot.actor, slot.nickname, slot.props, false}};
  SendToRoom(room, Op::PlayerJoined, joined, slot.actor);
  MarkListDirty(room);
}

void RoomServer::OnLeaveRoom(Peer& peer, const LeaveRoomMsg& m) {
  if (!peer.room) return Refuse(peer, Op::LeaveRoom, ErrorCode::NotInRoom, "not in a room");
  LeaveRoom(peer, m.becomeInactive);
  Send(peer, Op::LeftRoom, EmptyMsg{});
}

// Takes a peer out of its room, on request, on removal or when its link is gone. The caller must
// not use the room afterwards, since the last step may destroy it.
void RoomServer::LeaveRoom(Peer& peer, bool becomeInactive, bool linkLost) {
  Room& room = *peer.room;
  if (peer.hosted) return EndHosted(room, "it left the room");
  std::int32_t actor = peer.actor;
  peer.room = nullptr;
  peer.streamShares.clear();
  peer.actor = 0;
  // Actor numbers are reused, so each receiver forgets this sender's share. The next player with
  // the same number would otherwise start with whatever the last one had left.
  for (auto& [other, slot] : room.players) {
    auto receiver = peers_.find(slot.peer);
    if (receiver != peers_.end()) receiver->second.streamShares.erase(actor);
  }
  auto slot = room.players.find(actor);
  // A session can be resumed only after a lost link, and only if a secret was handed out for it.
  // The others are then told of a pause instead of a leave.
  bool resumable = linkLost && slot != room.players.end() && !slot->second.secret.empty();
  if (!linkLost && slot != room.players.end()) {
    // A player who left on purpose resumes nothing (it may still join its slot again).
    slot->second.secret.clear();
    slot->second.kept.clear();
    slot->second.keptBytes = 0;
  }
  RemoveSlot(room, actor, becomeInactive && room.playerTtlMs > 0, resumable);
  // Looked up again because RemoveSlot may have erased the slot. If it is still there, the id of
  // the connection lets ReclaimableSlot recognise it.
  auto it = room.players.find(actor);
  if (it != room.players.end()) it->second.leftBy = peer.id;
  CloseRoomIfEmpty(room);
}

// Either parks a slot until its TTL runs out or removes it together with its objects, and then
// settles the master role and tells the room. It also serves slots that are already inactive when
// they expire, so the count of inactive slots changes only on a real change of state.
void RoomServer::RemoveSlot(Room& room, std::int32_t actor, bool inactive, bool paused) {
  auto it = room.players.find(actor);
  if (it == room.players.end()) return;
  if (inactive) {
    if (!it->second.inactive) ++inactiveSlots_;
    it->second.inactive = true;
    it->second.peer = 0;
    // The TTL is in milliseconds and the clock in microseconds: a TTL of 30,000 expires 30,000,000
    // after now.
    it->second.expiresUs = NowUs() + std::int64_t(room.playerTtlMs) * 1000;
    // Only ever moved earlier here. A value that has become too early costs one needless walk,
    // after which ExpireInactive sets it exactly.
    nextExpiryUs_ = std::min(nextExpiryUs_, it->second.expiresUs);
  } else {
    if (it->second.inactive) --inactiveSlots_;
    room.players.erase(it);
    // The player's objects leave with it, on every client.
    std::erase_if(room.instances, [&](const InstantiateMsg& inst) {
      if (inst.owner != actor) return false;
      // The ids are freed because the next player may get the same actor number and with it the
      // same range of view ids.
      for (auto id : inst.viewIds) room.usedViews.erase(id);
      SendToRoom(room, Op::Destroyed, ViewMsg{inst.viewIds.front()});
      return true;
    });
  }
  if (room.master == actor) {
    // The next active actor after the one leaving, wrapping round to the lowest.
    std::int32_t next = 0;
    // If 2 leaves 1, 3 and 5, the loop notes 1, replaces it with 3 as the first number above 2,
    // and stops. If 5 leaves 1 and 3, nothing is above it and the lowest, 1, stays.
    for (auto& [a, slot] : room.players) {
      if (slot.inactive || a == actor) continue;
      if (next == 0 || (next < actor && a > actor)) next = a;
      if (a > actor) break;
    }
    room.master = next;
    if (next != 0) SendToRoom(room, Op::MasterChanged, ActorMsg{next});
  }
  // A dropped link may come back within the TTL: the others see a pause, not a leave.
  if (inactive && paused) {
    // The paused actor is left out because its own slot now collects messages for a resume, and
    // news of its own pause does not belong there. A change of master, sent above, is kept for it.
    SendToRoom(room, Op::PlayerPaused, ActorMsg{actor}, actor);
  } else {
    SendToRoom(room, Op::PlayerLeft, PlayerLeftMsg{actor, inactive});
  }
  MarkListDirty(room);
}

// Collects the expired slots first and removes them afterwards, since RemoveSlot erases from the
// map being walked. The same walk finds the next expiry, or INT64_MAX if no other slot is waiting.
void RoomServer::ExpireInactive() {
  std::int64_t now = NowUs();
  std::int64_t next = INT64_MAX;
  std::vector<std::pair<Room*, std::int32_t>> expired;
  for (auto& [version, lobby] : lobbies_) {
    for (auto& [name, room] : lobby.rooms) {
      for (auto& [actor, slot] : room->players) {
        if (!slot.inactive) continue;
        if (slot.expiresUs <= now) {
          expired.emplace_back(room.get(), actor);
        } else {
          next = std::min(next, slot.expiresUs);
        }
      }
    }
  }
  nextExpiryUs_ = next;
  for (auto& [room, actor] : expired) RemoveSlot(*room, actor, false);
}

// Does the same for one room between passes, for a join or a resume that needs an exact answer
// now. It leaves `nextExpiryUs_` alone, which the next regular walk corrects.
void RoomServer::ExpireInactive(Room& room) {
  std::int64_t now = NowUs();
  std::vector<std::int32_t> expired;
  for (auto& [actor, slot] : room.players) {
    if (slot.inactive && slot.expiresUs <= now) expired.push_back(actor);
  }
  for (std::int32_t actor : expired) RemoveSlot(room, actor, false);
}

// Inactive slots do not keep a room open; they go with it. A hosted room gets a grace period
// first. The room no longer exists after the last lines, so callers do this as their final step.
void RoomServer::CloseRoomIfEmpty(Room& room) {
  if (room.activeCount() > 0) return;
  // A room its hosted member runs keeps its clock and rounds a while for its players to
  // come back; one whose member stopped has nothing to keep.
  if (room.hosted && limits_.emptyHostedRoomKeepUs > 0) {
    // The first call sets the deadline and returns. CloseKeptRooms calls again once it has passed,
    // and the method then runs on to the end.
    if (room.keptUntilUs == 0) {
      room.keptUntilUs = NowUs() + limits_.emptyHostedRoomKeepUs;
      keptRooms_.emplace_back(room.version, room.name);
    }
    if (NowUs() < room.keptUntilUs) return;
  }
  // Must come before the erase, because the member's entry and the observer peer both point at the
  // room. The empty reason keeps it from looking for a new master.
  if (room.hosted) EndHosted(room, "");
  // The slots vanish without going through RemoveSlot, so the server's total is corrected here.
  for (auto& [actor, slot] : room.players) inactiveSlots_ -= slot.inactive ? 1 : 0;
  MarkListDirty(room);
  std::string name = room.name, version = room.version;  // the room dies with the erase
  LobbyOf(version).rooms.erase(name);
  FreeLobbyIfUnused(version);
}

// Judges the properties as they would be after the change, not the change by itself. In a scope
// that is full, a write that removes 300 bytes and adds 200 is therefore accepted. When it returns
// false, the refusal has been sent.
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

// Merges a change into a set of properties. A null value removes its key, so nulls are not stored;
// keys the change does not mention stay as they are.
void RoomServer::ApplyProps(ValueDict& target, const ValueDict& change) {
  for (auto& [k, v] : change) {
    if (v.isNull()) {
      target.erase(k);
    } else {
      target[k] = v;
    }
  }
}

// Only the master may write. A refused write is answered twice, with the error and with the
// server's values for the keys it touched. An accepted one goes to everyone but the writer.
void RoomServer::OnSetRoomProps(Peer& peer, PropsMsg& m) {
  if (!peer.room) return Refuse(peer, Op::SetRoomProps, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (room.master != peer.actor) {
    Refuse(peer, Op::SetRoomProps, ErrorCode::NotAllowed, "only the master client writes room properties");
    // The writer is given as 0, which is no player's number since those begin at 1.
    Send(peer, Op::RoomPropsChanged, PropsMsg{0, Correction(room.props, m.props)});
    return;
  }
  if (!AllowProps(peer, Op::SetRoomProps, room.props, m.props, "room", kMaxRoomPropertyBytes)) {
    Send(peer, Op::RoomPropsChanged, PropsMsg{0, Correction(room.props, m.props)});
    return;
  }
  // The lobby's limit and its list matter only when the write touches a listed key, so other
  // writes skip the copy and cause no new list.
  bool listed = std::any_of(m.props.begin(), m.props.end(), [&](auto& kv) {
    return std::find(room.lobbyKeys.begin(), room.lobbyKeys.end(), kv.first) != room.lobbyKeys.end();
  });
  if (listed) {
    ValueDict after = room.props;
    ApplyProps(after, m.props);
    if (ListedBytes(after, room.lobbyKeys) > kMaxListedPropertyBytes) {
      Refuse(peer, Op::SetRoomProps, ErrorCode::BadMessage,
             "lobby-listed properties over " + std::to_string(kMaxListedPropertyBytes) + " bytes");
      Send(peer, Op::RoomPropsChanged, PropsMsg{0, Correction(room.props, m.props)});
      return;
    }
    MarkListDirty(room);
  }
  // Applied before the next line moves the properties into the message.
  ApplyProps(room.props, m.props);
  SendToRoom(room, Op::RoomPropsChanged, PropsMsg{peer.actor, std::move(m.props)}, peer.actor);
}

// A client may write its own player's properties only. For somebody else's it is refused and gets
// the real values back, provided that the player exists.
void RoomServer::OnSetPlayerProps(Peer& peer, PropsMsg& m) {
  if (!peer.room) return Refuse(peer, Op::SetPlayerProps, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  auto target = room.players.find(m.actor);
  // The peer's own number without a slot means the hosted member. Caught here, because the code
  // below reads the slot for a peer writing its own properties.
  if (target == room.players.end() && m.actor == peer.actor) {
    return Refuse(peer, Op::SetPlayerProps, ErrorCode::NotAllowed, "a hosted member has no player properties");
  }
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

// Allowed outside a room too: the name is kept with the connection and copied into the slot on the
// next join.
void RoomServer::OnSetNickname(Peer& peer, const NicknameMsg& m) {
  if (!ValidName(m.nickname)) {
    return Refuse(peer, Op::SetNickname, ErrorCode::InvalidName,
                  "invalid name: the nickname holds control characters or is not UTF-8");
  }
  peer.nickname = m.nickname;
  // The hosted member has no slot, and the index access below would create one for it.
  if (!peer.room || peer.hosted) return;
  peer.room->players[peer.actor].nickname = m.nickname;
  SendToRoom(*peer.room, Op::NicknameChanged, NicknameMsg{peer.actor, m.nickname}, peer.actor);
}

// The new master has to hold an active slot, which also rules out the hosted actor as a target.
// The message goes to everyone including the sender, so the old master learns from it that the
// change took effect.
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

// Answers with the server's time and measures the round trip from the time the client echoes. An
// echo of 1,000,000 held for 20,000 and arriving at 1,060,000 gives 40,000. The first sample is
// taken as it is; later ones move the mean by a quarter of the difference, so 40,000 followed by
// 60,000 gives 45,000.
void RoomServer::OnTimeRequest(Peer& peer, const TimeRequestMsg& m) {
  const std::int64_t now = NowUs();
  Send(peer, Op::TimeResponse, TimeResponseMsg{m.clientTimeUs, now});
  // A client can make its round trip look longer (it can always be slower), never
  // shorter than the time its answer really took to come back.
  const std::int64_t rtt = now - m.echoServerTimeUs - std::max<std::int64_t>(0, m.heldUs);
  // An echo of 0 comes with no earlier answer to measure from. Times ahead of the clock or a
  // negative result cannot be real and are left out as well.
  if (m.echoServerTimeUs <= 0 || m.echoServerTimeUs > now || rtt < 0 || rtt > kMaxRoundTripUs) return;
  // A running mean: what a referee rewinds by is the typical delay, jitter included.
  peer.roundTripUs = peer.roundTripSamples == 0 ? rtt : peer.roundTripUs + (rtt - peer.roundTripUs) / 4;
  ++peer.roundTripSamples;
}

// Relays a remote call, or holds it for the hosted member when its method is one of the judged
// ones. Sender and time are filled in by the server, so a client cannot claim another's.
void RoomServer::OnRpc(Peer& peer, RpcMsg& m) {
  if (!peer.room) return Refuse(peer, Op::Rpc, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  RpcEventMsg event{peer.actor, NowUs(), m.view, std::move(m.method), std::move(m.args)};
  // The member's own calls go straight through; it would otherwise have to judge itself. Before
  // the member has entered, judged calls are relayed like others.
  if (room.observer != 0 && !peer.hosted && judgedCalls_.count(event.method)) {
    Peer* member = PeerOf(room, kHostedActor);
    if (member) {
      // The id ties the verdict to the held call. The event is sent to the member before it is
      // moved into the table, where it waits until OnVerdict or the end of the member.
      std::uint32_t id = ++nextHeldId_;
      Send(*member, Op::JudgeCall, JudgeCallMsg{id, m.target, m.targetActor, peer.roundTripUs, event});
      room.held[id] = Room::HeldCall{m.target, m.targetActor, std::move(event)};
      ++stats_.callsJudged;
      return;
    }
  }
  RelayRpc(&peer, room, m.target, m.targetActor, event);
}

// Delivers a call to its target. `sender` is null for calls that were held, and a missing target
// then ends the call without an answer, since the peer that made it may be gone.
void RoomServer::RelayRpc(Peer* sender, Room& room, RpcTarget target, std::int32_t targetActor,
                          const RpcEventMsg& event) {
  switch (target) {
    case RpcTarget::All:  // the sender ran it already
    case RpcTarget::Others: SendToRoom(room, Op::RpcEvent, event, event.sender); break;
    case RpcTarget::MasterClient:
    case RpcTarget::Player: {
      // The master is looked up now and not when the call was made, so a held call goes to whoever
      // has the role at this moment.
      std::int32_t to = target == RpcTarget::MasterClient ? room.master : targetActor;
      Peer* peer = PeerOf(room, to);
      if (!peer) {
        if (sender) Refuse(*sender, Op::Rpc, ErrorCode::NotAllowed, "no such player " + std::to_string(to));
        return;
      }
      Send(*peer, Op::RpcEvent, event);
      break;
    }
  }
}

// Takes the player out of the room before dropping the connection. LeaveRoom without a lost link
// clears the resume secret, and without `becomeInactive` the slot is erased. The log line comes
// first because the room may close when its last player goes.
void RoomServer::OnRemovePlayer(Peer& peer, const RemovePlayerMsg& m) {
  if (!peer.hosted || !peer.room) {
    return Refuse(peer, Op::RemovePlayer, ErrorCode::NotAllowed, "only a room's hosted member removes players");
  }
  Room& room = *peer.room;
  Peer* target = m.actor == kHostedActor ? nullptr : PeerOf(room, m.actor);
  if (!target) return;
  Log(ServerLogLevel::Warning, "room '" + room.name + "': " + target->nickname + " removed: " + m.reason);
  // Told why, then disconnected: its slot is not kept for a rejoin.
  LeaveRoom(*target, /*becomeInactive=*/false);
  Drop(*target, DropReason::Removed, Op::JoinRoom, ErrorCode::NotAllowed, m.reason);
}

// Releases or discards a held call. An id that is not in the table, such as one already answered,
// is ignored. A call that is turned down just ends; its sender is sent nothing.
void RoomServer::OnVerdict(Peer& peer, const VerdictMsg& m) {
  if (!peer.hosted || !peer.room) {
    return Refuse(peer, Op::Verdict, ErrorCode::NotAllowed, "only a room's hosted member passes calls on");
  }
  Room& room = *peer.room;
  auto it = room.held.find(m.id);
  if (it == room.held.end()) return;
  Room::HeldCall call = std::move(it->second);
  room.held.erase(it);
  if (!m.pass) {
    ++stats_.callsTurnedDown;
    return;
  }
  RelayRpc(nullptr, room, call.target, call.targetActor, call.event);
}

// Relays the views in a stream that the sender may write and leaves out the rest, so one bad id
// does not cost the others. The refusal is sent once per message, however many views were at
// fault.
void RoomServer::OnSerialize(Peer& peer, SerializeMsg& m) {
  if (!peer.room) return;  // streams still in flight after a leave
  Room& room = *peer.room;
  SerializeEventMsg event{peer.actor, NowUs(), {}, m.seq};
  event.views.reserve(m.views.size());
  // Ids come counted from the sender's first; one beyond the range is no view of its own.
  bool refused = !m.WithSender(peer.actor);
  for (auto& v : m.views) {
    // Ids are dealt out in blocks per actor, and the lowest block belongs to the master. If a
    // block had 1,000 ids, view 3,007 would be actor 3's and view 12 the master's.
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
  // While a player's stream is held the other players do not get it, but the hosted member still
  // does, so it can tell when to let go.
  RelayStream(room, peer, event, /*toPlayers=*/!peer.streamHeld, /*toObserver=*/true);
}

// Frames the event once and appends it to the pending stream packet of each receiver. `toPlayers`
// and `toObserver` choose who gets it; the sender is left out.
void RoomServer::RelayStream(Room& room, Peer& from, const SerializeEventMsg& event, bool toPlayers,
                             bool toObserver) {
  PacketBuilder packet;
  packet.Add(Op::SerializeEvent, event);
  // A stream that does not fit a packet alone could never be sent, so it is refused before it
  // reaches a buffer.
  if (packet.size() > kMaxUnsequencedPacket) {
    return Refuse(from, Op::Serialize, ErrorCode::BadMessage, "stream too large to relay");
  }
  // Every receiver gets the streams of one pass together, in as few packets as fit.
  auto relay = [&](Peer& receiver) {
    PacketBuilder& out = receiver.streamOut;
    // The waiting packet goes out first when this stream would overfill it, so a buffer never
    // exceeds one packet.
    if (out.size() + packet.size() > kMaxUnsequencedPacket) {
      LinkOf(receiver.id).Send(LinkId(receiver.id), Channel::Unsequenced, out.bytes());
      out.Clear();
    }
    out.Append(packet.bytes());
    ++stats_.messagesSent;
  };
  if (toPlayers) {
    const std::size_t senders = OthersIn(room);
    for (auto& [actor, slot] : room.players) {
      if (actor == event.sender || slot.inactive) continue;
      auto it = peers_.find(slot.peer);
      if (it == peers_.end()) continue;
      if (!TakeStreamShare(it->second, event.sender, senders, packet.size())) {
        ++stats_.streamsThrottled;
        continue;
      }
      relay(it->second);
    }
  }
  // The referee is in this process: no link of its own to share out.
  if (toObserver && room.observer != 0 && room.observer != from.id) {
    if (auto it = peers_.find(room.observer); it != peers_.end()) relay(it->second);
  }
}

// Starts or ends the hold on a player's stream. When it starts, the views in `restore` are sent to
// the others as if they came from that player, so their picture of it rests on the values the
// member chose.
void RoomServer::OnHoldStream(Peer& peer, HoldStreamMsg& m) {
  if (!peer.hosted || !peer.room) {
    return Refuse(peer, Op::HoldStream, ErrorCode::NotAllowed, "only a room's hosted member holds streams");
  }
  Room& room = *peer.room;
  Peer* target = m.actor == kHostedActor ? nullptr : PeerOf(room, m.actor);
  if (!target) return;
  // Counts changes in either direction; repeating the current state is not counted.
  if (target->streamHeld != m.hold) ++stats_.streamHolds;
  target->streamHeld = m.hold;
  if (!m.hold) return;
  // What the others see of the held player from now on, until the hold ends: only views
  // of its own are restored.
  SerializeEventMsg event{m.actor, NowUs(), {}, m.seq};
  for (auto& v : m.restore) {
    // The division also keeps out the master's low block of ids, even when the held player is the
    // master.
    if (v.view > 0 && v.view / kViewsPerActor == m.actor && !v.delta) event.views.push_back(std::move(v));
  }
  if (!event.views.empty()) RelayStream(room, peer, event, /*toPlayers=*/true, /*toObserver=*/false);
}

// Registers a networked object and announces it. All its view ids are checked before one is
// reserved, so a refusal leaves the table untouched.
void RoomServer::OnInstantiate(Peer& peer, InstantiateMsg& m) {
  if (!peer.room) return Refuse(peer, Op::Instantiate, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  if (peer.hosted) return Refuse(peer, Op::Instantiate, ErrorCode::NotAllowed, "a hosted member owns no objects");
  if (m.viewIds.empty() || m.viewIds.size() > kMaxViewsPerObject ||
      room.instances.size() >= limits_.maxInstancesPerRoom) {
    return Refuse(peer, Op::Instantiate, ErrorCode::NotAllowed, "bad view count or too many objects");
  }
  for (std::size_t i = 0; i < m.viewIds.size(); ++i) {
    std::int32_t id = m.viewIds[i];
    // Searches only the ids ahead of this one, so a repeat is caught at its second place: in a, b,
    // a the third fails.
    bool unique = std::find(m.viewIds.begin(), m.viewIds.begin() + i, id) == m.viewIds.begin() + i;
    // If a block had 1,000 ids, actor 2 could use 2,001 to 2,999; 2,000 itself is the remainder 0
    // and is refused. Ids held by an object that still exists are refused too.
    if (id / kViewsPerActor != peer.actor || id % kViewsPerActor == 0 || !unique ||
        room.usedViews.count(id)) {
      return Refuse(peer, Op::Instantiate, ErrorCode::NotAllowed,
                    "view id " + std::to_string(id) + " is not free for this client");
    }
  }
  // Overwrites whatever owner the client sent, since OnDestroy and RemoveSlot go by this field.
  m.owner = peer.actor;
  for (auto id : m.viewIds) room.usedViews.insert(id);
  // Kept so that SendJoinSnapshot can show the object to players who join later.
  room.instances.push_back(m);
  SendToRoom(room, Op::Instantiated, m, peer.actor);
}

// An object goes by its first view id, so naming one of its others finds nothing. Only the owner
// may destroy it; the master has DestroyAll for the whole room.
void RoomServer::OnDestroy(Peer& peer, const ViewMsg& m) {
  if (!peer.room) return Refuse(peer, Op::Destroy, ErrorCode::NotInRoom, "not in a room");
  Room& room = *peer.room;
  auto it = std::find_if(room.instances.begin(), room.instances.end(),
                         [&](const InstantiateMsg& i) { return i.viewIds.front() == m.view; });
  if (it == room.instances.end() || it->owner != peer.actor) {
    return Refuse(peer, Op::Destroy, ErrorCode::NotAllowed,
                  "view " + std::to_string(m.view) + " is not an object of this client");
  }
  // The ids are released before the erase, which destroys the list they are read from.
  for (auto id : it->viewIds) room.usedViews.erase(id);
  room.instances.erase(it);
  SendToRoom(room, Op::Destroyed, m, peer.actor);
}

// Clears the objects of all players at once, so the whole range of ids is free again. The master
// is not sent the message back.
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
  // Remembered for the snapshot, so a player who joins later starts in the right scene.
  room.scene = m.scene;
  SendToRoom(room, Op::SceneChanged, m, peer.actor);
}

// Sends a message to the whole room but `except`: to active players directly, to paused ones by
// keeping it in their slot, and to the hosted member last. Pass kHostedActor as `except` to leave
// the member out.
template <class Body>
void RoomServer::SendToRoom(Room& room, Op op, const Body& body, std::int32_t except) {
  Bytes framed;  // for the slots that wait for a resume, made once
  for (auto& [actor, slot] : room.players) {
    if (actor == except) continue;
    if (slot.inactive) {
      // A slot without a secret cannot be resumed, so keeping messages for it would only use
      // memory. IsRoomMessage picks the ones that count towards a session.
      if (slot.secret.empty() || !IsRoomMessage(op)) continue;
      if (framed.empty()) framed = Framed(op, body);
      KeepForResume(slot, framed);
      continue;
    }
    auto it = peers_.find(slot.peer);
    if (it != peers_.end()) Send(it->second, op, body);
  }
  if (room.observer != 0 && except != kHostedActor) {
    auto it = peers_.find(room.observer);
    if (it != peers_.end()) Send(it->second, op, body);
  }
}

// Gives the slot whose messages are being counted, or null. It is null until the secret is set,
// which keeps the join snapshot out of the count, and also for a connection that no longer holds
// the slot.
RoomServer::Slot* RoomServer::SlotOf(const Peer& peer) {
  if (!peer.room || peer.hosted) return nullptr;
  auto it = peer.room->players.find(peer.actor);
  if (it == peer.room->players.end() || it->second.peer != peer.id) return nullptr;
  return it->second.secret.empty() ? nullptr : &it->second;
}

// Stores a message for a paused player and drops the oldest ones over the byte limit. `kept` holds
// the messages numbered from `keptFrom` up to but not including `sent`: with `sent` 12 and 5 kept,
// `keptFrom` is 7. A single message over the limit empties the queue and leaves the two equal.
void RoomServer::KeepForResume(Slot& slot, std::span<const std::uint8_t> framed) {
  ++slot.sent;
  slot.kept.emplace_back(framed.begin(), framed.end());
  slot.keptBytes += framed.size();
  while (slot.keptBytes > limits_.resumeKeptBytes && !slot.kept.empty()) {
    slot.keptBytes -= slot.kept.front().size();
    slot.kept.pop_front();
    ++slot.keptFrom;
  }
}

// Starts a new session for the slot: the counters return to zero and messages of the last session
// are discarded, because their numbers mean nothing under the new secret.
void RoomServer::HandOutSecret(Peer& peer, Room& room, Slot& slot) {
  slot.secret.clear();
  slot.sent = slot.keptFrom = slot.handled = 0;
  slot.kept.clear();
  slot.keptBytes = 0;
  if (room.playerTtlMs == 0) return;  // no slot outlives its connection: nothing to resume
  auto secret = NewSessionSecret();
  if (!secret) {
    Log(ServerLogLevel::Error, "room '" + room.name + "': no random bytes for a resume secret; "
                               "this player's session cannot resume");
    // The player stays in the room as usual. With the secret empty nothing is counted or kept for
    // it.
    return;
  }
  // Sent before the slot gets the secret, so this message is not part of the count it starts.
  Send(peer, Op::SessionSecret, SessionSecretMsg{*secret, room.playerTtlMs});
  slot.secret = std::move(*secret);
}

// Gives a slot to a new connection that knows its secret. The checks come first and change nothing
// but expired slots; then the slot changes hands, the client is sent what it missed, and the
// others are told.
void RoomServer::OnResume(Peer& peer, const ResumeMsg& m) {
  if (peer.room) return Refuse(peer, Op::Resume, ErrorCode::AlreadyInRoom, "already in a room");
  if (peer.hosted) return Refuse(peer, Op::Resume, ErrorCode::NotAllowed, "a hosted member resumes nothing");
  Room* found = nullptr;
  if (auto lobby = lobbies_.find(peer.version); lobby != lobbies_.end()) {
    auto it = lobby->second.rooms.find(m.room);
    if (it != lobby->second.rooms.end()) found = it->second.get();
  }
  if (!found) return Refuse(peer, Op::Resume, ErrorCode::RoomNotFound, "no room '" + m.room + "' to resume in");
  Room& room = *found;
  // Without this a slot past its TTL could still be resumed until the next regular expiry.
  ExpireInactive(room);
  // Every slot is compared, so the time taken tells nothing about which one came close.
  Slot* slot = nullptr;
  for (auto& [actor, s] : room.players) {
    if (!s.secret.empty() && SameSecret(s.secret, m.secret)) slot = &s;
  }
  if (!slot) return Refuse(peer, Op::Resume, ErrorCode::SessionUnknown, "the session is unknown or has expired");
  // A slot admitted for an account goes back only to a connection admitted for it.
  if (slot->account != peer.account) {
    return Refuse(peer, Op::Resume, ErrorCode::SessionUnknown, "the session belongs to another account");
  }
  // `received` is how many session messages the client has. With `keptFrom` 7 and `sent` 12, a
  // client at 9 is sent 9, 10 and 11. At 5 it would need messages that are gone, and 13 is more
  // than was ever sent.
  if (m.received < slot->keptFrom || m.received > slot->sent) {
    return Refuse(peer, Op::Resume, ErrorCode::SessionUnknown,
                  "the session missed more than the server keeps for it");
  }
  // Made before anything is changed: if it fails, the old secret still holds and the client can
  // try again.
  auto secret = NewSessionSecret();
  if (!secret) return Refuse(peer, Op::Resume, ErrorCode::SessionUnknown, "no random bytes for a new secret");
  if (slot->inactive) {
    slot->inactive = false;
    --inactiveSlots_;
  } else if (auto old = peers_.find(slot->peer); old != peers_.end()) {
    // The old connection has not timed out here yet: the new one takes over quietly.
    Peer& gone = old->second;
    // Without this the end of the old connection would run LeaveRoom and take the slot away from
    // the new one.
    gone.room = nullptr;
    gone.actor = 0;
    gone.streamShares.clear();
    if (!gone.dropping) {
      gone.dropping = true;
      toDrop_.push_back(gone.id);
    }
  }
  if (peer.inLobby) LobbyOf(peer.version).members.erase(peer.id);
  peer.inLobby = false;
  slot->peer = peer.id;
  slot->leftBy = 0;
  peer.room = &room;
  peer.actor = slot->actor;
  peer.nickname = slot->nickname;
  if (room.master == 0) room.master = slot->actor;
  // Tells the client how many of its own messages were handled, so it can work out which were
  // lost, and gives it the secret for the next resume, as the old one stops working.
  Send(peer, Op::Resumed, ResumedMsg{slot->actor, slot->handled, *secret});
  slot->secret = std::move(*secret);
  // What the client missed, as it was sent; it is kept on, as sent, for a later resume.
  std::uint64_t index = slot->keptFrom;
  for (const Bytes& framed : slot->kept) {
    // The index has to advance for skipped messages too, which is why it is counted up in the
    // condition.
    if (index++ < m.received || peer.dropping) continue;
    std::size_t before = peer.out.size();
    peer.out.Append(framed);
    if (peer.out.size() > kMaxReliablePacket) SplitOutput(peer, before);
    ++stats_.messagesSent;
  }
  SendToRoom(room, Op::PlayerResumed, ActorMsg{slot->actor}, slot->actor);
  MarkListDirty(room);
}

// Finds the connection behind an actor number. It is null for an unknown or inactive player, and
// for the hosted actor while no member has entered.
RoomServer::Peer* RoomServer::PeerOf(const Room& room, std::int32_t actor) {
  if (actor == kHostedActor) {
    auto p = room.observer != 0 ? peers_.find(room.observer) : peers_.end();
    return p == peers_.end() ? nullptr : &p->second;
  }
  auto it = room.players.find(actor);
  if (it == room.players.end() || it->second.inactive) return nullptr;
  auto p = peers_.find(it->second.peer);
  return p == peers_.end() ? nullptr : &p->second;
}

// Only sets marks, so it may be called many times in a pass. The list itself is built once, in
// PushRoomLists.
void RoomServer::MarkListDirty(const Room& room) {
  LobbyOf(room.version).dirty = true;
  reportDue_ = true;
}

// Makes the room's line in the lobby, with just the properties it chose to list.
RoomListEntry RoomServer::ListEntry(const std::string& name, const Room& room) {
  RoomListEntry e;
  e.name = name;
  for (auto& key : room.lobbyKeys) {
    auto it = room.props.find(key);
    if (it != room.props.end()) e.props[key] = it->second;
  }
  // Inactive slots count as players here, in line with JoinHere, where they take up places. The
  // cap guards the narrow type: 300 would wrap round to 44.
  e.players = static_cast<std::uint8_t>(std::min<std::size_t>(room.players.size(), 255));
  e.maxPlayers = room.maxPlayers;
  e.open = room.open;
  return e;
}

// Builds the room list as framed messages. Earlier pages go as RoomListPage and the last as
// RoomList, which tells the client that the list is complete; with no rooms it is a single empty
// RoomList.
std::vector<Bytes> RoomServer::ListPages(const std::string& version, const Lobby& lobby) const {
  std::vector<Bytes> pages;
  RoomListMsg list;
  std::size_t bytes = 0;
  // This node's rooms, then those the rest of the fleet hosts for the same version.
  std::vector<RoomListEntry> entries;
  for (auto& [name, room] : lobby.rooms) {
    if (room->visible) entries.push_back(ListEntry(name, *room));
  }
  if (fleet_) {
    auto remote = fleet_->lobbies.find(version);
    if (remote != fleet_->lobbies.end()) {
      for (const FleetView::RemoteRoom& r : remote->second) entries.push_back(r.entry);
    }
  }
  for (RoomListEntry& e : entries) {
    // An estimate with some bytes added for each entry and property, meant for dividing pages and
    // not an exact wire size.
    std::size_t size = e.name.size() + 8;
    for (auto& [k, v] : e.props) size += k.size() + 4 + WireSize(v);
    // A page is closed only if it holds something, so no empty page is sent and an entry too big
    // for a page gets one to itself.
    if (!list.rooms.empty() &&
        (bytes + size > kMaxPageBytes || list.rooms.size() >= limits_.decode.maxItems)) {
      pages.push_back(Framed(Op::RoomListPage, list));
      list.rooms.clear();
      bytes = 0;
    }
    bytes += size;
    list.rooms.push_back(std::move(e));
  }
  pages.push_back(Framed(Op::RoomList, list));
  return pages;
}

// Appends messages that were framed beforehand. `before` marks where the new one starts, so
// SplitOutput can send off what was there ahead of it. A drop on the way ends the loop.
void RoomServer::SendFramed(Peer& peer, const std::vector<Bytes>& messages) {
  for (const Bytes& m : messages) {
    if (peer.dropping) return;
    std::size_t before = peer.out.size();
    peer.out.Append(m);
    if (peer.out.size() > kMaxReliablePacket) SplitOutput(peer, before);
    ++stats_.messagesSent;
  }
}

void RoomServer::PushRoomLists() {
  for (auto& [version, lobby] : lobbies_) {
    if (!lobby.dirty) continue;
    // Cleared even if nobody is in the lobby: OnJoinLobby builds a fresh list for whoever comes
    // next.
    lobby.dirty = false;
    if (lobby.members.empty()) continue;
    // Built once for all members of the lobby, who get the same bytes.
    std::vector<Bytes> pages = ListPages(version, lobby);
    for (PeerId id : lobby.members) {
      auto it = peers_.find(id);
      if (it != peers_.end()) SendFramed(it->second, pages);
    }
  }
}

// Describes the room to someone who has just entered, player or hosted member. Full pages of
// players go first, the last page travels inside RoomJoined, and the objects follow in the order
// they were made, when the client already knows their room.
void RoomServer::SendJoinSnapshot(Peer& peer, const Room& room, std::int32_t actor) {
  RoomJoinedMsg m;
  m.name = room.name;
  m.maxPlayers = room.maxPlayers;
  m.open = room.open;
  m.visible = room.visible;
  m.streamRate = room.streamRate;
  m.localActor = actor;
  m.masterActor = room.master;
  m.props = room.props;
  m.lobbyKeys = room.lobbyKeys;
  m.scene = room.scene;
  // Players in pages of their own ahead of the RoomJoined, so the room's header (at most
  // its properties and keys) plus one page always fits a packet.
  RoomPlayersPageMsg page;
  std::size_t bytes = 0;
  for (auto& [a, slot] : room.players) {
    std::size_t size = slot.nickname.size() + 16;
    for (auto& [k, v] : slot.props) size += k.size() + 4 + WireSize(v);
    // Three players of 40 percent of a page each make one page of two, and the third goes with
    // RoomJoined. A player larger than a page still gets one, since an empty page is never closed.
    if (!page.players.empty() && bytes + size > kMaxPageBytes) {
      Send(peer, Op::RoomPlayersPage, page);
      page.players.clear();
      bytes = 0;
    }
    bytes += size;
    page.players.push_back({a, slot.nickname, slot.props, slot.inactive});
  }
  m.players = std::move(page.players);
  Send(peer, Op::RoomJoined, m);
  for (const InstantiateMsg& inst : room.instances) Send(peer, Op::Instantiated, inst);
}

}  // namespace hf::net
