#include "net/transport/LoopbackTransport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace hf::net {
namespace {
class LoopbackServer;
}  // namespace

namespace loopback_detail {

// splitmix64: tiny, fast and defined bit for bit, so a seed gives the same run on every
// standard library (std::uniform_real_distribution does not promise that).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

}  // namespace loopback_detail

namespace {

enum class ItemKind : std::uint8_t { Connected, Disconnected, Data };

struct Item {
  std::int64_t atUs = 0;
  std::uint64_t order = 0;
  ItemKind kind = ItemKind::Data;
  Channel channel = Channel::Reliable;
  Bytes data;
};

bool Earlier(const Item& a, const Item& b) {
  return a.atUs != b.atUs ? a.atUs < b.atUs : a.order < b.order;
}

// A FIFO on a vector that keeps its storage, so a steady stream of packets does not
// allocate per packet (std::deque allocates a block every few items).
class ItemQueue {
 public:
  bool empty() const { return head_ == items_.size(); }
  Item& front() { return items_[head_]; }
  void push(Item&& item) { items_.push_back(std::move(item)); }
  Item pop() {
    Item item = std::move(items_[head_++]);
    if (head_ == items_.size()) {
      items_.clear();
      head_ = 0;
    } else if (head_ >= 64 && head_ * 2 >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    return item;
  }
  void clear() {
    items_.clear();
    head_ = 0;
  }

 private:
  std::vector<Item> items_;
  std::size_t head_ = 0;
};

// What travels toward one side of a link.
struct Direction {
  ItemQueue reliable;             // data and connection events; delivery times never decrease
  std::vector<Item> unsequenced;  // min-heap on Earlier
  std::int64_t lastReliableUs = std::numeric_limits<std::int64_t>::min();
  std::uint64_t newestUnsequencedOrder = 0;  // of the newest one delivered
  std::size_t reliableBytes = 0;              // reliable data not yet collected

  void Clear() {
    reliable.clear();
    unsequenced.clear();
    reliableBytes = 0;
  }
};

bool HeapAfter(const Item& a, const Item& b) {
  return Earlier(b, a);
}

enum class SideState : std::uint8_t { Pending, Open, Closed };
constexpr int kClientSide = 0;
constexpr int kServerSide = 1;

struct Link {
  SideState state[2] = {SideState::Pending, SideState::Pending};
  Direction toward[2];
  int lane = -1;
  bool severed = false;  // cut while up: nothing more gets through, not even a hang-up
};

}  // namespace

namespace loopback_detail {

// One thing a client endpoint did while the network was held, carried out on Release().
struct HeldOp {
  enum class Kind : std::uint8_t { Reliable, Unsequenced, Connect };
  Kind kind = Kind::Reliable;
  std::shared_ptr<Link> link;
  int toward = 0;                  // the side the packet travels to
  ItemKind item = ItemKind::Data;  // Reliable: data or a hang-up
  Bytes data;
  std::string address;  // Connect
};

// A lane's links, for cutting them, and the connections it asked for during a cut.
struct LaneLinks {
  bool cut = false;
  std::vector<std::weak_ptr<Link>> links;
  struct Parked {
    std::shared_ptr<Link> link;
    std::string address;
    std::int64_t deadlineUs = 0;
  };
  std::vector<Parked> parked;
};

struct NetworkState {
  NetworkState(const TimeSource& t, std::uint64_t seed) : time(&t), rng(seed) {}

  const TimeSource* time;
  Rng rng;
  LinkConditions conditions;
  std::int64_t latencyUs = 0, jitterUs = 0;
  // Network-wide send order: ties between equal delivery times resolve by it, and it
  // tells an older unsequenced packet from a newer one.
  std::uint64_t nextOrder = 1;
  std::unordered_map<std::string, LoopbackServer*> listeners;
  // While held, laned client endpoints queue what they do here (see Hold()).
  bool held = false;
  std::vector<std::vector<HeldOp>> lanes;
  std::vector<LaneLinks> laneLinks;  // by lane, like `lanes`

  std::int64_t DeliveryTimeUs() {
    std::int64_t at = time->NowUs() + latencyUs;
    if (jitterUs > 0) {
      at += std::min(jitterUs, static_cast<std::int64_t>(rng.Unit() * double(jitterUs + 1)));
    }
    return at;
  }
};

}  // namespace loopback_detail

namespace {

using loopback_detail::HeldOp;
using loopback_detail::NetworkState;

void PushReliable(NetworkState& net, Direction& d, ItemKind kind, Bytes data) {
  // Reliable delivery keeps send order: a packet never overtakes the one before it.
  const std::int64_t at = std::max(net.DeliveryTimeUs(), d.lastReliableUs);
  d.lastReliableUs = at;
  d.reliableBytes += data.size();
  d.reliable.push(Item{at, net.nextOrder++, kind, Channel::Reliable, std::move(data)});
}

void PushUnsequenced(NetworkState& net, Direction& d, Bytes data) {
  const double loss = net.conditions.loss;
  if (loss > 0 && net.rng.Unit() < loss) return;
  const std::int64_t at = net.DeliveryTimeUs();
  d.unsequenced.push_back(
      Item{at, net.nextOrder++, ItemKind::Data, Channel::Unsequenced, std::move(data)});
  std::push_heap(d.unsequenced.begin(), d.unsequenced.end(), HeapAfter);
}

struct Arrival {
  std::int64_t atUs;
  std::uint64_t order;
  TransportEvent event;
};

class LoopbackEndpoint : public Transport {
 public:
  void Flush() override {}  // delivery times are fixed when a packet is sent
  TransportStats stats() const override { return stats_; }
  std::string PeerAddress(PeerId) const override { return ""; }

 protected:
  LoopbackEndpoint(std::shared_ptr<NetworkState> net, int lane)
      : net_(std::move(net)), lane_(lane) {}

  // Whether what this endpoint does now must wait in its lane.
  bool Holding() const { return net_->held && lane_ >= 0; }
  void HoldOp(HeldOp op) { net_->lanes[static_cast<std::size_t>(lane_)].push_back(std::move(op)); }

  // Puts a packet on its way toward `side` of the link, or into the lane while held.
  void Deliver(const std::shared_ptr<Link>& link, int side, Channel channel, ItemKind kind,
               Bytes data) {
    if (Holding()) {
      HeldOp op;
      op.kind = channel == Channel::Reliable ? HeldOp::Kind::Reliable : HeldOp::Kind::Unsequenced;
      op.link = link;
      op.toward = side;
      op.item = kind;
      op.data = std::move(data);
      HoldOp(std::move(op));
      return;
    }
    Direction& d = link->toward[side];
    if (channel == Channel::Reliable) {
      PushReliable(*net_, d, kind, std::move(data));
    } else {
      PushUnsequenced(*net_, d, std::move(data));
    }
  }

  bool SendOn(const std::shared_ptr<Link>& linkPtr, int side, Channel channel,
              std::span<const std::uint8_t> data) {
    Link& link = *linkPtr;
    if (link.state[side] != SideState::Open) return false;
    const std::size_t limit =
        channel == Channel::Reliable ? kMaxReliablePacket : kMaxUnsequencedPacket;
    if (data.size() > limit) return false;
    stats_.packetsSent++;
    stats_.bytesSent += data.size();
    if (link.severed) return true;  // lost on the cut link, as the sender cannot know

    const int other = 1 - side;
    // The other side already hung up; we learn of it when its Disconnected arrives.
    if (link.state[other] == SideState::Closed) return true;
    Deliver(linkPtr, other, channel, ItemKind::Data, Bytes(data.begin(), data.end()));
    return true;
  }

  // Hangs up `side`: nothing more reaches it, and the other side hears of it after one
  // trip, behind whatever reliable data is already on its way.
  void Close(const std::shared_ptr<Link>& linkPtr, int side) {
    Link& link = *linkPtr;
    if (link.state[side] == SideState::Closed) return;
    link.state[side] = SideState::Closed;
    link.toward[side].Clear();
    const int other = 1 - side;
    if (link.state[other] != SideState::Closed && !link.severed) {
      Deliver(linkPtr, other, Channel::Reliable, ItemKind::Disconnected, {});
    }
  }

  // Moves what has arrived for `side` by now into arrivals_; false once the link is
  // closed on this side and can be forgotten.
  bool Collect(Link& link, int side, PeerId peer, std::int64_t nowUs) {
    Direction& d = link.toward[side];
    for (;;) {
      const bool reliableDue = !d.reliable.empty() && d.reliable.front().atUs <= nowUs;
      const bool unsequencedDue = !d.unsequenced.empty() && d.unsequenced.front().atUs <= nowUs;
      if (!reliableDue && !unsequencedDue) break;
      Item item;
      if (reliableDue && (!unsequencedDue || Earlier(d.reliable.front(), d.unsequenced.front()))) {
        item = d.reliable.pop();
        d.reliableBytes -= item.data.size();
      } else {
        std::pop_heap(d.unsequenced.begin(), d.unsequenced.end(), HeapAfter);
        item = std::move(d.unsequenced.back());
        d.unsequenced.pop_back();
      }

      TransportEvent ev;
      ev.peer = peer;
      switch (item.kind) {
        case ItemKind::Connected:
          link.state[side] = SideState::Open;
          ev.type = TransportEvent::Type::Connected;
          break;
        case ItemKind::Disconnected:
          link.state[side] = SideState::Closed;
          d.Clear();
          ev.type = TransportEvent::Type::Disconnected;
          arrivals_.push_back(Arrival{item.atUs, item.order, std::move(ev)});
          return false;
        case ItemKind::Data:
          // Before Connected only a jittered unsequenced packet can get here; the
          // connection is not up yet, so it is lost.
          if (link.state[side] != SideState::Open) continue;
          if (item.channel == Channel::Unsequenced) {
            if (item.order < d.newestUnsequencedOrder) continue;
            d.newestUnsequencedOrder = item.order;
          }
          stats_.packetsReceived++;
          stats_.bytesReceived += item.data.size();
          ev.type = TransportEvent::Type::Received;
          ev.channel = item.channel;
          ev.data = std::move(item.data);
          break;
      }
      arrivals_.push_back(Arrival{item.atUs, item.order, std::move(ev)});
    }
    return link.state[side] != SideState::Closed;
  }

  // Appends the collected arrivals in arrival order across all links.
  void Emit(std::vector<TransportEvent>& out) {
    std::sort(arrivals_.begin(), arrivals_.end(), [](const Arrival& a, const Arrival& b) {
      return a.atUs != b.atUs ? a.atUs < b.atUs : a.order < b.order;
    });
    for (Arrival& a : arrivals_) {
      a.event.arrivalUs = a.atUs;
      out.push_back(std::move(a.event));
    }
    arrivals_.clear();
  }

  std::shared_ptr<NetworkState> net_;
  int lane_ = -1;
  TransportStats stats_;

 private:
  std::vector<Arrival> arrivals_;
};

class LoopbackClient final : public LoopbackEndpoint {
 public:
  LoopbackClient(std::shared_ptr<NetworkState> net, std::shared_ptr<Link> link, int lane)
      : LoopbackEndpoint(std::move(net), lane), link_(std::move(link)) {}

  // Asks the server at `address` for the connection, now or, while held, on Release().
  void RequestConnection(const std::string& address) {
    if (Holding()) {
      HeldOp op;
      op.kind = HeldOp::Kind::Connect;
      op.link = link_;
      op.address = address;
      HoldOp(std::move(op));
      return;
    }
    Resolve(*net_, link_, address);
  }

  static void Resolve(NetworkState& net, const std::shared_ptr<Link>& link,
                      const std::string& address);
  ~LoopbackClient() override { Disconnect(kServerPeer); }

  void Poll(std::vector<TransportEvent>& out) override {
    if (!link_) return;
    if (!Collect(*link_, kClientSide, kServerPeer, net_->time->NowUs())) link_.reset();
    Emit(out);
  }

  bool Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override {
    return peer == kServerPeer && link_ && SendOn(link_, kClientSide, channel, data);
  }

  std::size_t QueuedBytes(PeerId peer) const override {
    return peer == kServerPeer && link_ ? link_->toward[kServerSide].reliableBytes : 0;
  }

  void Disconnect(PeerId peer) override {
    if (peer != kServerPeer || !link_) return;
    Close(link_, kClientSide);
    link_.reset();
  }

 private:
  std::shared_ptr<Link> link_;  // null once the connection is gone
};

class LoopbackServer final : public LoopbackEndpoint {
 public:
  LoopbackServer(std::shared_ptr<NetworkState> net, std::string address)
      : LoopbackEndpoint(std::move(net), -1), address_(std::move(address)) {
    net_->listeners.emplace(address_, this);
  }

  ~LoopbackServer() override {
    net_->listeners.erase(address_);
    for (auto& [id, link] : peers_) Close(link, kServerSide);
  }

  // Takes a client's connection request; both sides hear Connected after one trip.
  void Accept(const std::shared_ptr<Link>& link) {
    peers_.emplace(nextPeer_++, link);
    PushReliable(*net_, link->toward[kServerSide], ItemKind::Connected, {});
    PushReliable(*net_, link->toward[kClientSide], ItemKind::Connected, {});
  }

  void Poll(std::vector<TransportEvent>& out) override {
    const std::int64_t now = net_->time->NowUs();
    for (auto it = peers_.begin(); it != peers_.end();) {
      if (Collect(*it->second, kServerSide, it->first, now)) {
        ++it;
      } else {
        it = peers_.erase(it);
      }
    }
    Emit(out);
  }

  bool Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override {
    auto it = peers_.find(peer);
    return it != peers_.end() && SendOn(it->second, kServerSide, channel, data);
  }

  std::size_t QueuedBytes(PeerId peer) const override {
    auto it = peers_.find(peer);
    return it == peers_.end() ? 0 : it->second->toward[kClientSide].reliableBytes;
  }

  void Disconnect(PeerId peer) override {
    auto it = peers_.find(peer);
    if (it == peers_.end()) return;
    Close(it->second, kServerSide);
    peers_.erase(it);
  }

 private:
  std::string address_;
  std::unordered_map<PeerId, std::shared_ptr<Link>> peers_;
  PeerId nextPeer_ = 1;
};

}  // namespace

LoopbackNetwork::LoopbackNetwork(const TimeSource& time, std::uint64_t seed)
    : state_(std::make_shared<loopback_detail::NetworkState>(time, seed)) {}

LoopbackNetwork::~LoopbackNetwork() = default;

void LoopbackNetwork::SetConditions(const LinkConditions& c) {
  LinkConditions& s = state_->conditions;
  s.latencyMs = std::max(0.0, c.latencyMs);
  s.jitterMs = std::max(0.0, c.jitterMs);
  s.loss = std::clamp(c.loss, 0.0, 1.0);
  state_->latencyUs = std::llround(s.latencyMs * 1000.0);
  state_->jitterUs = std::llround(s.jitterMs * 1000.0);
}

const LinkConditions& LoopbackNetwork::conditions() const {
  return state_->conditions;
}

std::unique_ptr<Transport> LoopbackNetwork::Listen(const std::string& address) {
  if (state_->listeners.contains(address)) return nullptr;
  return std::make_unique<LoopbackServer>(state_, address);
}

void LoopbackClient::Resolve(NetworkState& net, const std::shared_ptr<Link>& link,
                             const std::string& address) {
  if (link->lane >= 0 && net.laneLinks[static_cast<std::size_t>(link->lane)].cut) {
    // No answer while cut: the request waits for the cut to mend, or fails at its
    // deadline (the Disconnected is on its way for then; a mend takes it back).
    std::int64_t deadline = net.time->NowUs() + kCutConnectTimeoutUs;
    net.laneLinks[static_cast<std::size_t>(link->lane)].parked.push_back({link, address, deadline});
    Direction& d = link->toward[kClientSide];
    d.lastReliableUs = deadline;
    d.reliable.push(Item{deadline, net.nextOrder++, ItemKind::Disconnected, Channel::Reliable, {}});
    return;
  }
  auto it = net.listeners.find(address);
  if (it == net.listeners.end()) {
    link->state[kServerSide] = SideState::Closed;
    PushReliable(net, link->toward[kClientSide], ItemKind::Disconnected, {});
  } else {
    it->second->Accept(link);
  }
}

std::unique_ptr<Transport> LoopbackNetwork::Connect(const std::string& address, int lane) {
  if (lane >= static_cast<int>(state_->lanes.size())) lane = -1;
  auto link = std::make_shared<Link>();
  link->lane = lane;
  if (lane >= 0) {
    auto& links = state_->laneLinks[static_cast<std::size_t>(lane)].links;
    std::erase_if(links, [](const std::weak_ptr<Link>& l) { return l.expired(); });
    links.push_back(link);
  }
  auto client = std::make_unique<LoopbackClient>(state_, link, lane);
  client->RequestConnection(address);
  return client;
}

int LoopbackNetwork::AddLane() {
  state_->lanes.emplace_back();
  state_->laneLinks.emplace_back();
  return static_cast<int>(state_->lanes.size()) - 1;
}

void LoopbackNetwork::SetLaneCut(int lane, bool cut) {
  NetworkState& net = *state_;
  if (lane < 0 || lane >= static_cast<int>(net.laneLinks.size())) return;
  loopback_detail::LaneLinks& ll = net.laneLinks[static_cast<std::size_t>(lane)];
  if (ll.cut == cut) return;
  ll.cut = cut;
  const std::int64_t now = net.time->NowUs();
  if (cut) {
    for (auto& weak : ll.links) {
      std::shared_ptr<Link> link = weak.lock();
      if (!link || link->severed) continue;
      bool parked = std::any_of(ll.parked.begin(), ll.parked.end(),
                                [&](const loopback_detail::LaneLinks::Parked& p) { return p.link == link; });
      if (parked) continue;
      link->severed = true;
      // What was on its way is lost; each side still open learns of the end when the
      // silence has lasted long enough.
      for (int side : {kClientSide, kServerSide}) {
        Direction& d = link->toward[side];
        d.Clear();
        if (link->state[side] == SideState::Closed) continue;
        d.lastReliableUs = now + kCutSilenceTimeoutUs;
        d.reliable.push(Item{d.lastReliableUs, net.nextOrder++, ItemKind::Disconnected, Channel::Reliable, {}});
      }
    }
    return;
  }
  std::vector<loopback_detail::LaneLinks::Parked> parked;
  parked.swap(ll.parked);
  for (auto& p : parked) {
    if (now >= p.deadlineUs || p.link->state[kClientSide] == SideState::Closed) continue;
    Direction& d = p.link->toward[kClientSide];
    d.Clear();
    d.lastReliableUs = std::numeric_limits<std::int64_t>::min();
    LoopbackClient::Resolve(net, p.link, p.address);
  }
}

void LoopbackNetwork::Hold() {
  state_->held = true;
}

void LoopbackNetwork::Release() {
  NetworkState& net = *state_;
  net.held = false;
  for (std::vector<HeldOp>& lane : net.lanes) {
    for (HeldOp& op : lane) {
      switch (op.kind) {
        case HeldOp::Kind::Connect:
          LoopbackClient::Resolve(net, op.link, op.address);
          break;
        case HeldOp::Kind::Reliable:
          // A side that hung up after the packet was queued drops it, as it would have
          // had the packet arrived first: Close() empties what travels toward it.
          if (op.link->state[op.toward] == SideState::Closed) break;
          PushReliable(net, op.link->toward[op.toward], op.item, std::move(op.data));
          break;
        case HeldOp::Kind::Unsequenced:
          if (op.link->state[op.toward] == SideState::Closed) break;
          PushUnsequenced(net, op.link->toward[op.toward], std::move(op.data));
          break;
      }
    }
    lane.clear();
  }
}

}  // namespace hf::net
