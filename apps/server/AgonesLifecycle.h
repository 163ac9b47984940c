// The node's lifecycle told to Agones, the Kubernetes game-server fleet manager, through
// its SDK sidecar's HTTP gateway on localhost (port in AGONES_SDK_HTTP_PORT): Ready once
// the node serves, Health every 2 s, the room and player counts as the counters "rooms"
// and "players" when they change, and Shutdown when the node stops. All of it on a thread
// of its own; the serve loop only stores the counts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace hf::server {

class AgonesLifecycle {
 public:
  using LogSink = std::function<void(const std::string&)>;

  // Null when the process does not run under Agones (no AGONES_SDK_HTTP_PORT); `error`
  // set when the variable is there but not a port.
  static std::unique_ptr<AgonesLifecycle> FromEnvironment(LogSink log, std::string& error);
  AgonesLifecycle(std::uint16_t sdkPort, LogSink log);
  ~AgonesLifecycle();
  AgonesLifecycle(const AgonesLifecycle&) = delete;
  AgonesLifecycle& operator=(const AgonesLifecycle&) = delete;

  // Starts the thread: Ready (tried again until the sidecar answers), then the heartbeat.
  void Start();
  void SetCounts(std::size_t rooms, std::size_t players);
  // Tells the manager the node is going (Shutdown) and stops the thread.
  void Shutdown();

 private:
  void Run();
  bool Post(const std::string& path, const std::string& body, const char* method = "POST");

  const std::uint16_t port_;
  LogSink log_;
  std::atomic<std::size_t> rooms_{0}, players_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace hf::server
