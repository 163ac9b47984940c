// What the server program tells a metrics scraper: a snapshot of the room network's
// counts taken by the serve loop, and the Prometheus text made of it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "net/server/RoomServer.h"

namespace hf::server {

// Counts of observations by upper bound, as Prometheus histograms keep them.
class LatencyHistogram {
 public:
  LatencyHistogram();
  void Observe(double seconds);
  const std::vector<double>& bounds() const { return bounds_; }
  // Observations at or below each bound (cumulative), then the total.
  std::vector<std::uint64_t> Cumulative() const;
  double sum() const { return sum_; }
  std::uint64_t count() const { return count_; }

 private:
  std::vector<double> bounds_;
  std::vector<std::uint64_t> counts_;  // per bucket, one more for above the last bound
  double sum_ = 0;
  std::uint64_t count_ = 0;
};

struct ServerMetrics {
  std::size_t peers = 0, rooms = 0, sendQueueBytes = 0;
  net::ServerStats stats;
  LatencyHistogram relayLatency;
  bool referees = false;
  bool fleet = false;
  double heartbeatAgeSeconds = -1;  // fleet only; negative before the first heartbeat
  bool draining = false;
};

std::string PrometheusText(const ServerMetrics& m);

}  // namespace hf::server
