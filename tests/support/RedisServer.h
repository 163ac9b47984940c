// A Redis server of a test's own: redis-server on a free loopback port, its files in a
// scratch folder, nothing saved to disk. It can be killed and started again on the same
// port, as an outage of the store. Without redis-server on the PATH `error()` says so and
// the caller skips.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

namespace hf::testing_support {

class RedisServer {
 public:
  RedisServer() : dir_("redis") {
    for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
      port_ = FreeLoopbackPort();
      Start();
    }
  }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  bool running() { return process_ && process_->started() && !process_->Exited() && answered_; }
  const std::string& error() const { return error_; }
  std::uint16_t port() const { return port_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  // Gone at once, as if the machine had died.
  void Kill() {
    process_.reset();
    answered_ = false;
  }
  // Back on the same port, empty.
  bool Restart() {
    Kill();
    Start();
    return running();
  }

 private:
  void Start() {
    process_ = std::make_unique<ChildProcess>(
        "/usr/bin/redis-server",
        std::vector<std::string>{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                                 "--appendonly", "no", "--dir", dir_.path().string()},
        /*quiet=*/true);
    if (!process_->started()) {
      error_ = "redis-server cannot start: " + process_->error();
      return;
    }
    answered_ = WaitForPong();
    if (!answered_) error_ = "redis-server did not answer on port " + std::to_string(port_);
  }

  // PING over a plain socket until +PONG comes back (or a few seconds pass).
  bool WaitForPong() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (process_->Exited()) return false;
      int s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port_);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bool pong = false;
      if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
          write(s, "PING\r\n", 6) == 6) {
        pollfd p{s, POLLIN, 0};
        char reply[16] = {};
        pong = poll(&p, 1, 500) == 1 && read(s, reply, sizeof reply - 1) > 0 &&
               std::string(reply).rfind("+PONG", 0) == 0;
      }
      close(s);
      if (pong) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TempDir dir_;
  std::uint16_t port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  bool answered_ = false;
  std::string error_;
};

}  // namespace hf::testing_support
