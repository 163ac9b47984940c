// The dedicated server's main loop around a RoomServer: one pass, then a wait on the
// transport until something arrives or the next thing falls due, until `stop` is set.
// Shared by the server program and the benchmarks, so the figures are the program's.
#pragma once

#include <atomic>
#include <functional>

#include "net/server/RoomServer.h"
#include "net/transport/Transport.h"

namespace hf::net {

// The longest one idle wait, so the transport's own timers (resends, pings) still run
// often enough when nothing else is due.
inline constexpr std::int64_t kMaxIdleWaitUs = 10'000;

struct ServeLoopOptions {
  // Seconds between calls of `status`; 0 or less for none.
  double statusIntervalS = 0;
  std::function<void()> status;
  // After every pass, with how long the server's part of it took (what arrived in the
  // pass waited at most that long to be relayed).
  std::function<void(double passSeconds)> afterPass;
};

void ServeUntilStopped(RoomServer& server, Transport& transport, const std::atomic<bool>& stop,
                       const ServeLoopOptions& options = {});

}  // namespace hf::net
