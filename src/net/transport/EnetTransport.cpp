#include "net/transport/EnetTransport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace hf::net {
namespace {

constexpr std::size_t kChannelCount = 2;
constexpr enet_uint8 kReliableChannel = 0;
constexpr enet_uint8 kUnsequencedChannel = 1;
// How long destruction keeps servicing the host so peers hear the disconnect.
constexpr auto kCloseWait = std::chrono::milliseconds(200);

bool InitializeEnet(std::string& error) {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  if (!ok) error = "ENet could not be initialized";
  return ok;
}

bool Resolve(const std::string& host, std::uint16_t port, ENetAddress& address,
             std::string& error) {
  if (enet_address_set_host(&address, host.c_str()) != 0) {
    error = "cannot resolve host '" + host + "'";
    return false;
  }
  address.port = port;
  return true;
}

// ENet pings a peer that has acknowledged nothing for this long. Its default, 500 ms,
// costs a client four datagrams a second of its own (two pings, two acknowledgements of
// the server's) while the room's streams, which need no acknowledgement, flow anyway;
// the clients' time requests (every 2 s) and other reliable traffic keep the round-trip
// figure fresh, and a silent peer is still found within this plus kEnetPeerTimeoutMs.
constexpr enet_uint32 kEnetPingIntervalMs = 2500;

void SetTimeouts(ENetPeer* peer) {
  enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, kEnetPeerTimeoutMs, kEnetPeerTimeoutMs);
  enet_peer_ping_interval(peer, kEnetPingIntervalMs);
}

// peer->data holds the peer's id (a server) or a marker (a client), never a pointer;
// null means the peer is not ours to report: not yet connected, or already forgotten.
void* TagFor(PeerId id) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
}
constexpr PeerId kClientTag = 1;

// Reliable bytes handed to ENet for one peer and not yet released by it: ENet frees a
// reliable packet once the peer has acknowledged it (or the connection is reset), and the
// packet's free callback takes its bytes off here. Outlives its peer while packets still
// point at it.
struct SendQueue {
  std::size_t bytes = 0;
  std::size_t packets = 0;
  bool orphaned = false;
};

void ReleasePacket(ENetPacket* packet) {
  auto* q = static_cast<SendQueue*>(packet->userData);
  if (!q) return;
  q->bytes -= packet->dataLength;
  if (--q->packets == 0 && q->orphaned) delete q;
}

void Orphan(SendQueue* q) {
  q->orphaned = true;
  if (q->packets == 0) delete q;
}

class EnetTransport final : public Transport {
 public:
  // `server` is the peer being connected to, or null for a listening host, whose socket
  // was granted `receiveBufferBytes`.
  EnetTransport(ENetHost* host, ENetPeer* server, std::size_t receiveBufferBytes = 0)
      : host_(host),
        server_(server),
        listening_(server == nullptr),
        receiveBufferBytes_(receiveBufferBytes) {
    // A listening host takes packets up to twice the limit, so that a sender of one over
    // it is told why it is dropped instead of losing its connection without a word.
    host_->maximumPacketSize = listening_ ? 2 * kMaxReliablePacket : kMaxReliablePacket;
    if (server_) server_->data = TagFor(kClientTag);
  }

  ~EnetTransport() override {
    // Disconnect after whatever is queued, and give the packets a moment to leave.
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
      ENetPeer* peer = &host_->peers[i];
      if (peer->data) {
        peer->data = nullptr;
        enet_peer_disconnect_later(peer, 0);
      }
    }
    enet_host_flush(host_);
    const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
    while (!AllPeersDisconnected() && std::chrono::steady_clock::now() < deadline) {
      ENetEvent ev;
      const int r = enet_host_service(host_, &ev, 10);
      if (r < 0) break;
      if (r == 0) continue;
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
      // A connection that completes now is turned away at once.
      if (ev.type == ENET_EVENT_TYPE_CONNECT) enet_peer_disconnect(ev.peer, 0);
    }
    enet_host_destroy(host_);
    for (auto& [id, q] : queues_) Orphan(q);
  }

  void Poll(std::vector<TransportEvent>& out) override {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT:
          OnConnect(ev.peer, out);
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          OnReceive(ev, out);
          enet_packet_destroy(ev.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          if (auto id = IdOf(ev.peer)) {
            Forget(ev.peer, *id);
            out.push_back(TransportEvent{TransportEvent::Type::Disconnected, *id, {}, {}});
          }
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
    }
    TakeWireCounters();
  }

  void Wait(std::int64_t timeoutUs) override {
    if (timeoutUs <= 0) return;
    // Only a readable socket ends the wait early: everything queued has been flushed by
    // the caller's pass, and ENet's own timers are checked on the next Poll.
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
    const auto ms = static_cast<enet_uint32>((timeoutUs + 999) / 1000);
    enet_socket_wait(host_->socket, &condition, ms);
  }

  bool Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override {
    ENetPeer* p = Find(peer);
    if (!p || p->state != ENET_PEER_STATE_CONNECTED) return false;
    const bool reliable = channel == Channel::Reliable;
    if (data.size() > (reliable ? kMaxReliablePacket : kMaxUnsequencedPacket)) return false;
    ENetPacket* packet =
        enet_packet_create(data.data(), data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (reliable && listening_) {
      SendQueue*& q = queues_[peer];
      if (!q) q = new SendQueue;
      q->bytes += data.size();
      ++q->packets;
      packet->userData = q;
      packet->freeCallback = &ReleasePacket;
    }
    if (enet_peer_send(p, reliable ? kReliableChannel : kUnsequencedChannel, packet) < 0) {
      if (packet->referenceCount == 0) enet_packet_destroy(packet);
      return false;
    }
    stats_.packetsSent++;
    stats_.bytesSent += data.size();
    return true;
  }

  void Flush() override {
    enet_host_flush(host_);
    TakeWireCounters();
  }

  void Disconnect(PeerId peer) override {
    ENetPeer* p = Find(peer);
    if (!p) return;
    Forget(p, peer);
    // "Later" so packets already queued, such as the reason for a kick, go out first.
    enet_peer_disconnect_later(p, 0);
  }

  TransportStats stats() const override {
    TransportStats s = stats_;
    s.datagramsSent += host_->totalSentPackets;
    s.wireBytesSent += host_->totalSentData + host_->totalSentPackets * kIpUdpHeaderBytes;
    s.datagramsReceived += host_->totalReceivedPackets;
    s.wireBytesReceived +=
        host_->totalReceivedData + host_->totalReceivedPackets * kIpUdpHeaderBytes;
    s.receiveBufferBytes = receiveBufferBytes_;
    s.kernelDrops = KernelDrops(host_->socket);
    return s;
  }

  std::size_t QueuedBytes(PeerId peer) const override {
    if (isClient()) return peer == kServerPeer && server_ ? server_->reliableDataInTransit : 0;
    auto it = queues_.find(peer);
    return it == queues_.end() ? 0 : it->second->bytes;
  }

  std::string PeerAddress(PeerId peer) const override {
    ENetPeer* p = Find(peer);
    if (!p) return "";
    char ip[64] = {};
    if (enet_address_get_host_ip(&p->address, ip, sizeof ip) != 0) return "";
    return ip;
  }

 private:
  bool isClient() const { return !listening_; }

  void OnConnect(ENetPeer* peer, std::vector<TransportEvent>& out) {
    if (isClient()) {
      if (peer != server_) return;  // given up on before it connected
      out.push_back(TransportEvent{TransportEvent::Type::Connected, kServerPeer, {}, {}});
      return;
    }
    const PeerId id = nextPeer_++;
    peer->data = TagFor(id);
    peers_.emplace(id, peer);
    SetTimeouts(peer);
    out.push_back(TransportEvent{TransportEvent::Type::Connected, id, {}, {}});
  }

  void OnReceive(const ENetEvent& ev, std::vector<TransportEvent>& out) {
    const auto id = IdOf(ev.peer);
    if (!id || ev.channelID >= kChannelCount) return;
    const std::uint8_t* bytes = ev.packet->data;
    const std::size_t size = ev.packet->dataLength;
    stats_.packetsReceived++;
    stats_.bytesReceived += size;
    out.push_back(
        TransportEvent{TransportEvent::Type::Received, *id,
                       ev.channelID == kReliableChannel ? Channel::Reliable : Channel::Unsequenced,
                       Bytes(bytes, bytes + size)});
  }

  std::optional<PeerId> IdOf(const ENetPeer* peer) const {
    if (!peer->data) return std::nullopt;
    if (isClient()) return kServerPeer;
    return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data));
  }

  ENetPeer* Find(PeerId id) const {
    if (isClient()) return id == kServerPeer ? server_ : nullptr;
    auto it = peers_.find(id);
    return it == peers_.end() ? nullptr : it->second;
  }

  void Forget(ENetPeer* peer, PeerId id) {
    peer->data = nullptr;
    if (isClient()) {
      server_ = nullptr;
    } else {
      peers_.erase(id);
      if (auto q = queues_.find(id); q != queues_.end()) {
        Orphan(q->second);
        queues_.erase(q);
      }
    }
  }

  // ENet's own counters are 32 bits, which a busy server passes in hours: they are moved
  // into ours and restarted.
  void TakeWireCounters() {
    stats_.datagramsSent += host_->totalSentPackets;
    stats_.wireBytesSent += host_->totalSentData + host_->totalSentPackets * kIpUdpHeaderBytes;
    stats_.datagramsReceived += host_->totalReceivedPackets;
    stats_.wireBytesReceived +=
        host_->totalReceivedData + host_->totalReceivedPackets * kIpUdpHeaderBytes;
    host_->totalSentPackets = host_->totalSentData = 0;
    host_->totalReceivedPackets = host_->totalReceivedData = 0;
  }

  bool AllPeersDisconnected() const {
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
      if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return false;
    }
    return true;
  }

  ENetHost* host_;
  ENetPeer* server_;  // a client's server until the connection is gone
  const bool listening_;
  std::unordered_map<PeerId, ENetPeer*> peers_;  // a server's connected peers
  std::unordered_map<PeerId, SendQueue*> queues_;
  PeerId nextPeer_ = 1;
  TransportStats stats_;
  const std::size_t receiveBufferBytes_;
};

}  // namespace

std::unique_ptr<Transport> ListenEnet(const std::string& host, std::uint16_t port,
                                      std::size_t maxPeers, std::string& error,
                                      std::uint16_t* boundPort, std::size_t receiveBufferBytes) {
  if (!InitializeEnet(error)) return nullptr;
  if (maxPeers == 0 || maxPeers > ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    error = "maxPeers must be between 1 and " + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID);
    return nullptr;
  }
  ENetAddress address{};
  if (!Resolve(host, port, address, error)) return nullptr;
  ENetHost* h = enet_host_create(&address, maxPeers, kChannelCount, 0, 0);
  if (!h) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
    return nullptr;
  }
  if (boundPort) {
    ENetAddress bound{};
    *boundPort = enet_socket_get_address(h->socket, &bound) == 0 ? bound.port : port;
  }
  // ENet has set its own 256 KiB on the socket it made; this replaces it.
  return std::make_unique<EnetTransport>(h, nullptr, SetReceiveBuffer(h->socket, receiveBufferBytes));
}

std::unique_ptr<Transport> ConnectEnet(const std::string& host, std::uint16_t port,
                                       std::string& error) {
  if (!InitializeEnet(error)) return nullptr;
  ENetAddress address{};
  if (!Resolve(host, port, address, error)) return nullptr;
  if (port == 0) {
    error = "cannot connect to port 0";
    return nullptr;
  }
  ENetHost* h = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!h) {
    error = "cannot create a client host";
    return nullptr;
  }
  ENetPeer* server = enet_host_connect(h, &address, kChannelCount, 0);
  if (!server) {
    enet_host_destroy(h);
    error = "cannot connect to " + host + ":" + std::to_string(port);
    return nullptr;
  }
  SetTimeouts(server);
  auto transport = std::make_unique<EnetTransport>(h, server);
  enet_host_flush(h);  // the connect request leaves now, not at the first Poll
  return transport;
}

}  // namespace hf::net
