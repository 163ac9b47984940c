// An in-process network on a virtual clock: servers listen on string addresses,
// clients connect to them, and packets arrive after a configurable latency, jitter and
// loss. Tests and simulations use it in place of ENet; every random choice comes from
// the seed, so a run replays exactly.
//
// Single-threaded, with one exception: while the network is held (Hold() to Release()),
// client endpoints bound to distinct lanes may be used from distinct threads at once,
// one thread per lane. What they send then waits in their lanes, and Release() hands it
// on lane by lane in the order the lanes were made, so the result is the same as if the
// clients had been stepped one after another on one thread in that order.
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

// A cut link (SetLaneCut): how long until each side of a connection that was up hears
// Disconnected (as a real transport notices a silent peer), and how long a connection
// asked for during the cut waits for it to mend before it fails.
inline constexpr std::int64_t kCutSilenceTimeoutUs = 2'000'000;
inline constexpr std::int64_t kCutConnectTimeoutUs = 3'000'000;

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
  // `lane` (from AddLane) is where its sends wait while the network is held; an endpoint
  // without one (-1) must not be used while the network is held.
  std::unique_ptr<Transport> Connect(const std::string& address, int lane = -1);

  // A new lane, after every existing one in Release()'s order.
  int AddLane();
  // From now on, sends, hang-ups and connection requests of laned client endpoints wait
  // in their lanes. Call from the thread that owns the network, with no endpoint in use.
  void Hold();
  // Carries out what waited, lane by lane, each lane in its own order, and ends the hold.
  void Release();

  // Cuts the links of the client endpoints of `lane` (a phone that loses its network),
  // or mends them. While cut nothing gets through either way, not even a hang-up; the
  // connections that were up end on both sides after kCutSilenceTimeoutUs, and a
  // connection asked for meanwhile is made once the cut mends (within
  // kCutConnectTimeoutUs of asking; it fails then otherwise). Not while held.
  void SetLaneCut(int lane, bool cut);

 private:
  // Shared with the endpoints, so they and the network may be destroyed in any order.
  std::shared_ptr<loopback_detail::NetworkState> state_;
};

}  // namespace hf::net
