// An in-process network on a virtual clock: servers listen on string addresses,
// clients connect to them, and packets arrive after a configurable latency, jitter and
// loss. Tests and simulations use it in place of ENet; every random choice comes from
// the seed, so a run replays exactly.
//
// Single-threaded: the network and all its endpoints must be used from one thread.
// The time source must outlive the network and every endpoint.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/transport/TimeSource.h"
#include "net/transport/Transport.h"
#include "net/transport/TransportLimits.h"

namespace hf::net {

// One-way conditions of every link. Loss applies only to the unsequenced channel;
// reliable packets are delayed by jitter but never lost or reordered.
struct LinkConditions {
  double latencyMs = 0;
  double jitterMs = 0;  // each packet adds a uniform delay in [0, jitterMs]
  double loss = 0;      // probability in [0, 1]
};

namespace loopback_detail {
struct NetworkState;
}

class LoopbackNetwork {
 public:
  explicit LoopbackNetwork(const TimeSource& time, std::uint64_t seed = 1);
  ~LoopbackNetwork();
  LoopbackNetwork(const LoopbackNetwork&) = delete;
  LoopbackNetwork& operator=(const LoopbackNetwork&) = delete;

  // Applies to packets sent from now on, on existing links too; packets in flight keep
  // their delivery times.
  void SetConditions(const LinkConditions& c);
  const LinkConditions& conditions() const;

  // A server endpoint; null if the address is taken. The address frees up when the
  // endpoint is destroyed.
  std::unique_ptr<Transport> Listen(const std::string& address);
  // A client endpoint whose single peer is kServerPeer. It reports Connected after one
  // trip, or Disconnected if nobody listens at the address; Send fails until Connected.
  std::unique_ptr<Transport> Connect(const std::string& address);

 private:
  // Shared with the endpoints, so they and the network may be destroyed in any order.
  std::shared_ptr<loopback_detail::NetworkState> state_;
};

}  // namespace hf::net
