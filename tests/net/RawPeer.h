// A hand-driven endpoint for the server tests: sends any message (or any bytes) and
// keeps everything that comes back, decoded by operation.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"
#include "net/transport/LoopbackTransport.h"

namespace hf::net::testing {

// What a hand-driven peer has received, kept by operation.
struct Inbox {
  std::vector<std::pair<Op, Bytes>> received;

  // Every received message of `op`, decoded as M.
  template <class M>
  std::vector<M> All(Op op) const {
    std::vector<M> out;
    for (auto& [o, bytes] : received) {
      if (o != op) continue;
      WireReader r(bytes);
      M m;
      if (ReadBody(r, m, DecodeContext{})) out.push_back(std::move(m));
    }
    return out;
  }
  std::size_t Count(Op op) const {
    std::size_t n = 0;
    for (auto& [o, bytes] : received) n += o == op ? 1 : 0;
    return n;
  }
};

class RawPeer : public Inbox {
 public:
  RawPeer(LoopbackNetwork& net, const std::string& address) : transport_(net.Connect(address)) {}
  // Over any transport (one connected to a server process, say).
  explicit RawPeer(std::unique_ptr<Transport> transport) : transport_(std::move(transport)) {}

  template <class Body>
  void Send(Op op, const Body& body, Channel channel = Channel::Reliable) {
    PacketBuilder p;
    p.Add(op, body);
    transport_->Send(kServerPeer, channel, p.bytes());
  }
  void SendBytes(const std::vector<std::uint8_t>& bytes, Channel channel = Channel::Reliable) {
    transport_->Send(kServerPeer, channel, bytes);
  }

  void Poll() {
    std::vector<TransportEvent> events;
    transport_->Poll(events);
    for (auto& e : events) {
      if (e.type == TransportEvent::Type::Connected) connected = true;
      if (e.type == TransportEvent::Type::Disconnected) disconnected = true;
      if (e.type != TransportEvent::Type::Received) continue;
      ForEachMessage(e.data, 1 << 16, [&](std::uint8_t op, WireReader& body) {
        auto rest = body.Take(body.remaining(), "body");
        received.emplace_back(static_cast<Op>(op), Bytes(rest.begin(), rest.end()));
      });
    }
  }

  void Flush() { transport_->Flush(); }

  bool connected = false, disconnected = false;

 private:
  std::unique_ptr<Transport> transport_;
};

}  // namespace hf::net::testing
