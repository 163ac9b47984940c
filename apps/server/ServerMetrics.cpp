/*
 * Writes a metrics snapshot as Prometheus text, one metric family after another. Single values go
 * through Series; the drop reasons and the latency histogram are written by hand because their
 * families have several lines under one HELP and TYPE. The histogram keeps separate bucket counts
 * while observing and adds them up only when the text is made.
 */
#include "ServerMetrics.h"

#include <cstdio>

namespace hf::server {

namespace {

// Up to nine significant digits without trailing zeros: 0.00025 stays "0.00025", and 1234567890
// becomes "1.23456789e+09". The longest result fits well within the 32 bytes.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

void Series(std::string& out, const char* name, const char* type, const char* help, double value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  out += std::string(name) + " " + Number(value) + "\n";
}

}  // namespace

// counts_ takes its size from bounds_, which works because bounds_ is declared first in the class.
// Eleven bounds give twelve counts. The bounds must stay in rising order for Observe.
LatencyHistogram::LatencyHistogram()
    : bounds_{0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25},
      counts_(bounds_.size() + 1, 0) {}

// Finds the first bound not below the value: 0.003 passes 0.0025 and lands in the bucket of 0.005,
// and so does exactly 0.005. A value of 0.3 passes all bounds and lands in the extra last bucket.
void LatencyHistogram::Observe(double seconds) {
  std::size_t i = 0;
  while (i < bounds_.size() && seconds > bounds_[i]) ++i;
  ++counts_[i];
  sum_ += seconds;
  ++count_;
}

std::vector<std::uint64_t> LatencyHistogram::Cumulative() const {
  std::vector<std::uint64_t> out;
  std::uint64_t running = 0;
  // Bucket counts of 2, 0, 3 come out as 2, 2, 5.
  for (std::uint64_t c : counts_) out.push_back(running += c);
  return out;
}

std::string PrometheusText(const ServerMetrics& m) {
  std::string out;
  Series(out, "hordefall_peers", "gauge", "Connections to the room network.", static_cast<double>(m.peers));
  Series(out, "hordefall_rooms", "gauge", "Rooms open on this server.", static_cast<double>(m.rooms));
  Series(out, "hordefall_messages_received_total", "counter", "Messages taken in from peers.",
         static_cast<double>(m.stats.messagesReceived));
  Series(out, "hordefall_messages_sent_total", "counter", "Messages sent to peers.",
         static_cast<double>(m.stats.messagesSent));
  Series(out, "hordefall_messages_refused_total", "counter", "Operations refused for authority or limits.",
         static_cast<double>(m.stats.messagesRefused));
  out += "# HELP hordefall_peer_drops_total Peers turned away or dropped, by reason.\n"
         "# TYPE hordefall_peer_drops_total counter\n";
  // Reasons with no drops are written too, as 0, so each series exists from the first scrape. The
  // index serves as both enum value and array position, so the reasons must be numbered from 0
  // without gaps.
  for (std::size_t i = 0; i < net::kDropReasons; ++i) {
    out += std::string("hordefall_peer_drops_total{reason=\"") +
           net::DropReasonName(static_cast<net::DropReason>(i)) + "\"} " + Number(static_cast<double>(m.stats.drops[i])) +
           "\n";
  }
  out += "# HELP hordefall_relay_latency_seconds How long what arrived in a pass waited at most to be relayed "
         "(the pass's duration).\n# TYPE hordefall_relay_latency_seconds histogram\n";
  const auto cumulative = m.relayLatency.Cumulative();
  // Runs over the bounds, not the cumulative counts, which have one entry more; that entry has no
  // finite bound and becomes the +Inf line.
  for (std::size_t i = 0; i < m.relayLatency.bounds().size(); ++i) {
    out += "hordefall_relay_latency_seconds_bucket{le=\"" + Number(m.relayLatency.bounds()[i]) + "\"} " +
           std::to_string(cumulative[i]) + "\n";
  }
  // Equals the count line below, as the format requires, because Observe raises one bucket and
  // count_ together.
  out += "hordefall_relay_latency_seconds_bucket{le=\"+Inf\"} " + std::to_string(cumulative.back()) + "\n";
  out += "hordefall_relay_latency_seconds_sum " + Number(m.relayLatency.sum()) + "\n";
  out += "hordefall_relay_latency_seconds_count " + std::to_string(m.relayLatency.count()) + "\n";
  Series(out, "hordefall_send_queue_bytes", "gauge", "Bytes queued for peers and not yet taken in.",
         static_cast<double>(m.sendQueueBytes));
  Series(out, "hordefall_draining", "gauge", "1 while this server drains before it stops.", m.draining ? 1 : 0);
  // Left out entirely on a server without a fleet, rather than shown as zeros. The age is written
  // as -1 until the first heartbeat.
  if (m.fleet) {
    Series(out, "hordefall_directory_heartbeat_age_seconds", "gauge",
           "Seconds since this node last refreshed its records in the directory.", m.heartbeatAgeSeconds);
    Series(out, "hordefall_redirects_total", "counter", "Joins and creates sent to another node.",
           static_cast<double>(m.stats.redirects));
    Series(out, "hordefall_tickets_redeemed_total", "counter", "Redirect tickets redeemed here.",
           static_cast<double>(m.stats.ticketsRedeemed));
    Series(out, "hordefall_tickets_refused_total", "counter", "Forged, used, expired or misdirected tickets.",
           static_cast<double>(m.stats.ticketsRefused));
  }
  if (m.referees) {
    Series(out, "hordefall_referee_checks_total", "counter", "Remote calls held for a referee's verdict.",
           static_cast<double>(m.stats.callsJudged));
    Series(out, "hordefall_referee_violations_total", "counter", "Of those, refused by the referee.",
           static_cast<double>(m.stats.callsTurnedDown));
  }
  return out;
}

}  // namespace hf::server
