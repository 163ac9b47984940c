// The RoomServer as one node of a fleet: what it reports to the shared directory, where
// a new room goes, and the tickets of redirects.
#include <algorithm>

#include "net/server/RoomServer.h"

namespace hf::net {

namespace {

// Rooms that change are reported within a tenth of a second; the load alone, twice a
// second (the directory's heartbeat carries the newest either way).
constexpr std::int64_t kReportChangesUs = 100'000;
constexpr std::int64_t kReportLoadUs = 500'000;
// Another node takes a new room only when it has this much more headroom than this one:
// views of the others' load are a moment old, and a near tie is not worth a redirect.
constexpr double kPlacementMargin = 0.05;

// What a ticket stands for: the request that was asked on one node, to be run on the
// node it names, for the same game version.
struct TicketValue {
  bool create = false;
  std::string version, node;
  Bytes request;  // the CreateRoom or JoinRoom body
};

std::string EncodeTicket(const TicketValue& t) {
  Bytes bytes;
  WireWriter w(bytes);
  w.U8(t.create ? 1 : 0);
  w.String(t.version);
  w.String(t.node);
  w.Blob(t.request);
  return std::string(bytes.begin(), bytes.end());
}

bool DecodeTicket(const std::string& s, TicketValue& t) {
  WireReader r(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  std::uint8_t kind = r.U8();
  t.version = r.String(1024, "game version");
  t.node = r.String(1024, "node");
  auto request = r.Blob(s.size(), "request");
  t.request.assign(request.begin(), request.end());
  t.create = kind == 1;
  return r.ok() && r.atEnd() && kind <= 1;
}

}  // namespace

void RoomServer::SetDirectory(RoomDirectory* directory, std::string selfAddress) {
  directory_ = directory;
  selfAddress_ = std::move(selfAddress);
  reportDue_ = true;
}

void RoomServer::StartDrain() {
  if (draining_) return;
  draining_ = true;
  reportDue_ = true;
  Log(ServerLogLevel::Info, "draining: no new rooms here; " + std::to_string(roomCount()) +
                                " rooms play on");
}

void RoomServer::DisconnectAll(const std::string& reason) {
  for (auto& [id, peer] : peers_) {
    if (!peer.hosted) Drop(peer, DropReason::Shutdown, Op::Hello, ErrorCode::ServerFull, reason);
  }
}

std::size_t RoomServer::QueuedBytes() const {
  std::size_t bytes = 0;
  for (auto& [id, peer] : peers_) {
    if (!peer.hosted) bytes += transport_.QueuedBytes(id);  // not hosted: the id is the link's own
  }
  return bytes;
}

NodeReport RoomServer::MakeReport() const {
  NodeReport report;
  FleetNode& node = report.node;
  node.address = selfAddress_;
  node.protocol = kProtocolVersion;
  node.peers = peers_.size() - std::min(peers_.size(), hosted_.size());
  node.maxPeers = limits_.maxPeers;
  node.rooms = roomCount();
  node.maxRooms = limits_.maxRooms;
  node.candidate = !draining_;
  for (auto& [version, lobby] : lobbies_) {
    FleetLobby out;
    out.version = version;
    for (auto& [name, room] : lobby.rooms) {
      if (room->visible) out.rooms.push_back(ListEntry(name, *room));
    }
    if (!out.rooms.empty()) report.lobbies.push_back(std::move(out));
  }
  return report;
}

std::string RoomServer::PlaceNewRoom() const {
  // This node unless another is better by the margin; a draining one never.
  double best = draining_ ? -1.0 : MakeReport().node.Headroom() + kPlacementMargin;
  std::string where;
  if (!fleet_) return where;
  for (const FleetNode& n : fleet_->nodes) {
    if (!n.candidate || n.protocol != kProtocolVersion) continue;
    const double headroom = n.Headroom();
    if (headroom > best && headroom > 0) {
      best = headroom;
      where = n.address;
    }
  }
  return where;
}

void RoomServer::Redirect(Peer& peer, bool create, const std::string& node, const std::string& room,
                          const Bytes& request) {
  const std::uint64_t id = ++nextTicketRequest_;
  pendingTickets_[id] = PendingTicket{peer.id, false, create, node, room};
  directory_->IssueTicket(id, EncodeTicket(TicketValue{create, peer.version, node, request}));
}

void RoomServer::OnRedeemTicket(Peer& peer, const RedeemTicketMsg& m) {
  if (!directory_) {
    ++stats_.ticketsRefused;
    return Send(peer, Op::JoinFailed,
                JoinFailedMsg{false, ErrorCode::TicketRefused, "ticket refused: this server is not part of a fleet"});
  }
  if (peer.room) {
    return Send(peer, Op::JoinFailed, JoinFailedMsg{false, ErrorCode::AlreadyInRoom, "already in a room"});
  }
  const std::uint64_t id = ++nextTicketRequest_;
  pendingTickets_[id] = PendingTicket{peer.id, true, false, {}, {}};
  directory_->RedeemTicket(id, m.ticket);
}

void RoomServer::OnTicketReply(const TicketReply& reply) {
  auto pending = pendingTickets_.find(reply.request);
  if (pending == pendingTickets_.end()) return;
  const PendingTicket ticket = pending->second;
  pendingTickets_.erase(pending);
  auto it = peers_.find(ticket.peer);
  if (it == peers_.end() || it->second.dropping) return;  // gone: an issued ticket just expires
  Peer& peer = it->second;

  if (!ticket.redeem) {
    if (!reply.ok) {
      ++stats_.messagesRefused;
      return Send(peer, Op::JoinFailed,
                  JoinFailedMsg{ticket.create, ErrorCode::ServerFull,
                                "the room's server cannot be reached now: " + reply.error});
    }
    ++stats_.redirects;
    return Send(peer, Op::Redirect, RedirectMsg{ticket.node, reply.ticket, ticket.room, ticket.create});
  }

  auto refuse = [&](const std::string& why) {
    ++stats_.ticketsRefused;
    Log(ServerLogLevel::Warning, "peer " + std::to_string(peer.id) + ": ticket refused: " + why);
    Send(peer, Op::JoinFailed, JoinFailedMsg{false, ErrorCode::TicketRefused, "ticket refused: " + why});
  };
  if (!reply.ok) return refuse(reply.error);
  TicketValue value;
  if (!DecodeTicket(reply.value, value)) return refuse("malformed ticket");
  if (value.node != selfAddress_) return refuse("the ticket is for another server");
  if (value.version != peer.version) return refuse("the ticket is for another game version");
  WireReader body(value.request);
  ++stats_.ticketsRedeemed;
  if (value.create) {
    CreateRoomMsg m;
    if (!ReadBody(body, m, limits_.decode)) return refuse("malformed ticket");
    return CreateHere(peer, m);
  }
  JoinRoomMsg m;
  if (!ReadBody(body, m, limits_.decode)) return refuse("malformed ticket");
  JoinHere(peer, m);
}

void RoomServer::ServiceDirectory() {
  if (std::shared_ptr<const FleetView> view = directory_->TakeView()) {
    // A new view comes at least once a second; only the lobbies whose list it changes
    // are sent theirs again.
    for (auto& [version, lobby] : lobbies_) {
      if (!FleetView::SameRooms(fleet_.get(), view.get(), version)) lobby.dirty = true;
    }
    fleet_ = std::move(view);
  }
  for (const TicketReply& reply : directory_->TakeReplies()) OnTicketReply(reply);
  const std::int64_t now = NowUs();
  const std::int64_t since = now - lastReportUs_;
  if ((reportDue_ && since >= kReportChangesUs) || since >= kReportLoadUs) {
    directory_->Report(MakeReport());
    reportDue_ = false;
    lastReportUs_ = now;
  }
}

}  // namespace hf::net
