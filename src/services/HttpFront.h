// The backend's front door: one thread that accepts connections and reads their
// requests without blocking, so that a slow or hostile client costs a few KiB and a
// file descriptor but never a worker. It holds each connection to the deadlines and
// sizes of HttpLimits and to a per-address connection count, answers what it refuses
// itself, and passes only whole requests to a small, bounded pool of workers.
//
// The HTTP library's own server keeps a thread per connection for as long as the
// client keeps sending something within its read timeout (which restarts with every
// byte), and reads header lines and chunked or compressed bodies without a total
// bound; hence this front. The library still routes and answers each request.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "services/HttpLimits.h"
#include "services/HttpRequestReader.h"

namespace hf::services {

// Serves one whole request (as HttpRequestReader wrote it) on a worker thread, writing
// the reply to `fd`; `closeAfter` asks it to close the connection after this reply.
// Returns whether the connection stays open for another request.
using HttpServeFn = std::function<bool(int fd, const std::string& request,
                                       const std::string& peerAddress, bool closeAfter)>;

class HttpFront {
 public:
  HttpFront(const HttpLimits& limits, HttpServeFn serve);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  // Binds `host`:`port` (0 picks a free port) and starts; false with `error` set.
  bool Start(const std::string& host, std::uint16_t port, std::string& error);
  void Stop();
  std::uint16_t port() const { return port_; }
  // Requests and connections the front answered itself with an error status.
  std::uint64_t refusedCount() const { return refused_.load(std::memory_order_relaxed); }
  // Connections open now (for tests and status lines).
  std::size_t openConnections() const { return open_.load(std::memory_order_relaxed); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    explicit Connection(const HttpLimits& l) : reader(l) {}
    int fd = -1;
    std::string address;
    HttpRequestReader reader;
    Clock::time_point deadline;
    bool timingRequest = false;  // the deadline is the whole request's, not the idle one
    bool atWorker = false;
    bool draining = false;  // refused: reading what is still in flight, then closing
    std::size_t drained = 0;
    std::size_t served = 0;
  };
  struct Job {
    int fd;
    std::string request, address;
    bool closeAfter;
  };
  struct Done {
    int fd;
    bool keepOpen;
  };

  void Loop();
  void Accept();
  void Read(Connection& c);
  void Advance(Connection& c, HttpRequestReader::State state);
  void Refuse(Connection& c, int status, const char* code, const char* message);
  void Close(int fd);
  void Sweep();
  void TakeDone();
  void Work();
  bool Watch(int fd, bool on);

  HttpLimits limits_;
  HttpServeFn serve_;
  int listen_ = -1, epoll_ = -1, wake_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> refused_{0};
  std::atomic<std::size_t> open_{0};
  Clock::time_point acceptPausedUntil_{};
  // Front thread only.
  std::unordered_map<int, std::unique_ptr<Connection>> connections_;
  std::unordered_map<std::string, std::size_t> perAddress_;

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable jobReady_;
  std::deque<Job> jobs_;
  std::vector<Done> done_;
  bool workersStop_ = false;
};

}  // namespace hf::services
