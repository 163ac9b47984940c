/*
 * Serves the latest published snapshot from an HTTP thread. Publish and the three handlers meet
 * only in the text, the draining flag and the publish time, all guarded by one mutex.
 */
#include "MetricsEndpoint.h"

#include <httplib.h>

namespace hf::server {

namespace {

// The serve loop publishes several times a second; this long without it, it is stuck.
constexpr auto kStaleAfter = std::chrono::seconds(5);

}  // namespace

MetricsEndpoint::MetricsEndpoint() = default;

MetricsEndpoint::~MetricsEndpoint() {
  // stop() makes the listening call return; without it the join would wait forever.
  if (http_) http_->stop();
  if (thread_.joinable()) thread_.join();
}

bool MetricsEndpoint::Start(const std::string& host, std::uint16_t port, std::string& error) {
  http_ = std::make_unique<httplib::Server>();
  http_->Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    res.set_content(text_, "text/plain; version=0.0.4");
  });
  http_->Get("/healthz", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const bool fresh = std::chrono::steady_clock::now() - lastPublish_ < kStaleAfter;
    res.status = fresh ? 200 : 503;
    res.set_content(fresh ? "ok\n" : "the serve loop has stopped publishing\n", "text/plain");
  });
  http_->Get("/readyz", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const bool fresh = std::chrono::steady_clock::now() - lastPublish_ < kStaleAfter;
    // Draining fails readiness but not /healthz, so a draining server gets no new players yet
    // still counts as alive.
    const bool ready = fresh && !draining_;
    res.status = ready ? 200 : 503;
    res.set_content(ready ? "ready\n" : draining_ ? "draining\n" : "not serving\n", "text/plain");
  });
  // Binding happens on the caller's thread, so a failure can be returned and port() is right
  // before Start returns. Both ways of binding end in a port number, or a value below 1 on
  // failure.
  int bound = port == 0 ? http_->bind_to_any_port(host.c_str()) : (http_->bind_to_port(host.c_str(), port) ? port : -1);
  if (bound <= 0) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
    http_.reset();
    return false;
  }
  port_ = static_cast<std::uint16_t>(bound);
  thread_ = std::thread([this] { http_->listen_after_bind(); });
  return true;
}

void MetricsEndpoint::Publish(const ServerMetrics& metrics) {
  // The text is built before taking the lock, so a scrape waits for little more than a move.
  std::string text = PrometheusText(metrics);
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  draining_ = metrics.draining;
  lastPublish_ = std::chrono::steady_clock::now();
}

}  // namespace hf::server
