// The server's metrics over HTTP, on a thread of its own: /metrics (Prometheus text of
// the newest snapshot), /healthz (the serve loop has run lately), /readyz (it takes new
// players: up and not draining). The serve loop publishes; scrapes never touch the room
// server itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ServerMetrics.h"

namespace httplib {
class Server;
}

namespace hf::server {

class MetricsEndpoint {
 public:
  MetricsEndpoint();
  ~MetricsEndpoint();
  MetricsEndpoint(const MetricsEndpoint&) = delete;
  MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

  // Listens on host:port (0: a free one, see port()); false with `error` set.
  bool Start(const std::string& host, std::uint16_t port, std::string& error);
  std::uint16_t port() const { return port_; }
  void Publish(const ServerMetrics& metrics);

 private:
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::string text_;
  bool draining_ = false;
  std::chrono::steady_clock::time_point lastPublish_{};
};

}  // namespace hf::server
