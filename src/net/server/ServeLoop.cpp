#include "net/server/ServeLoop.h"

#include <chrono>
#include <algorithm>
#include <thread>

namespace hf::net {

void ServeUntilStopped(RoomServer& server, Transport& transport, const std::atomic<bool>& stop,
                       const ServeLoopOptions& options) {
  const auto statusEvery = std::chrono::duration<double>(options.statusIntervalS);
  auto nextStatus = std::chrono::steady_clock::now() + statusEvery;
  while (!stop.load(std::memory_order_relaxed)) {
    const auto passStart = std::chrono::steady_clock::now();
    server.Service();
    if (options.afterPass) {
      options.afterPass(std::chrono::duration<double>(std::chrono::steady_clock::now() - passStart).count());
    }
    if (options.statusIntervalS > 0 && options.status && std::chrono::steady_clock::now() >= nextStatus) {
      options.status();
      nextStatus += std::chrono::duration_cast<std::chrono::steady_clock::duration>(statusEvery);
    }
    // Wait for the next packet, but no longer than the server's next timed work or the
    // next status line: a packet is handled as soon as it arrives, with no sleep between.
    const std::int64_t now = server.NowUs();
    std::int64_t until = std::min(server.NextDueUs(), now + kMaxIdleWaitUs);
    if (options.statusIntervalS > 0 && options.status) {
      const auto toStatus = std::chrono::duration_cast<std::chrono::microseconds>(
          nextStatus - std::chrono::steady_clock::now());
      until = std::min(until, now + std::max<std::int64_t>(0, toStatus.count()));
    }
    // A socket wait counts whole milliseconds: work due sooner (an answer awaited from
    // another thread) is waited for by a short sleep instead.
    if (until - now > 0 && until - now < 1000) {
      std::this_thread::sleep_for(std::chrono::microseconds(until - now));
    } else {
      transport.Wait(until - now);
    }
  }
}

}  // namespace hf::net
