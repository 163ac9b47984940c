// The backend over HTTP: device login and the title's data, served from a BackendStore
// by cpp-httplib's worker threads. Start() binds and listens on a thread of its own;
// Stop() (or the destructor) shuts it down. Log lines name accounts by number and
// sessions and devices only by fingerprint.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace hf::services {

class BackendStore;

enum class BackendLogLevel { Info, Warning, Error };
using BackendLogSink = std::function<void(BackendLogLevel, const std::string&)>;

class BackendServer {
 public:
  // `store` must outlive the server. The sink is called from worker threads.
  explicit BackendServer(BackendStore& store, BackendLogSink log = {});
  ~BackendServer();
  BackendServer(const BackendServer&) = delete;
  BackendServer& operator=(const BackendServer&) = delete;

  // Binds `host`:`port` (0 picks a free port) and starts serving; false with `error`
  // set when the address cannot be bound.
  bool Start(const std::string& host, std::uint16_t port, std::string& error);
  void Stop();
  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" style, for clients in the same process.
  std::string url() const;
  // Requests answered so far, refused ones included.
  std::uint64_t requestCount() const { return requests_.load(std::memory_order_relaxed); }

 private:
  void Routes();
  void Log(BackendLogLevel level, const std::string& line) const;

  BackendStore& store_;
  BackendLogSink log_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> requests_{0};
  int listenSocket_ = -1;
};

}  // namespace hf::services
