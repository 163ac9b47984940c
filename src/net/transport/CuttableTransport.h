// A client transport whose link can be cut at will, as a phone's network drops: from the
// cut on nothing is sent or taken in, this side hears of it as a lost connection, and the
// transport underneath is kept alive but never serviced, so the other side hears only
// silence (no goodbye). For tests and benchmarks of a dropped link over a real transport.
#pragma once

#include <memory>
#include <vector>

#include "net/transport/Transport.h"

namespace hf::net {

class CuttableTransport : public Transport {
 public:
  // `graveyard` takes the transport underneath once this one goes after a cut, so that
  // its goodbye never reaches the other side while the caller still runs.
  CuttableTransport(std::unique_ptr<Transport> inner, std::vector<std::unique_ptr<Transport>>* graveyard)
      : inner_(std::move(inner)), graveyard_(graveyard) {}
  ~CuttableTransport() override;

  void Cut() { cut_ = true; }
  bool cut() const { return cut_; }

  void Poll(std::vector<TransportEvent>& out) override;
  void Wait(std::int64_t timeoutUs) override;
  bool Send(PeerId peer, Channel channel, std::span<const std::uint8_t> data) override;
  void Flush() override;
  void Disconnect(PeerId peer) override;
  TransportStats stats() const override { return inner_->stats(); }
  std::size_t QueuedBytes(PeerId peer) const override { return cut_ ? 0 : inner_->QueuedBytes(peer); }
  std::string PeerAddress(PeerId peer) const override { return inner_->PeerAddress(peer); }

 private:
  std::unique_ptr<Transport> inner_;
  std::vector<std::unique_ptr<Transport>>* graveyard_;
  bool cut_ = false, told_ = false;
};

}  // namespace hf::net
