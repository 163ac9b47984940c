// Raw TCP connections to a backend on loopback, for requests no HTTP client would make:
// from a chosen 127.x address, sent a byte at a time, or larger than anything honest.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

namespace hf::testing {

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` from `from` (any 127.x address works on loopback).
  RawConnection(std::uint16_t port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  bool Send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }
  // True once the server has said something (or closed).
  bool Answered(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, waitMs) > 0;
  }
  // Sends `head`, then `piece` again and again until the server answers or `maxBytes`
  // have gone; returns the bytes sent after the head.
  std::uint64_t Flood(const std::string& head, const std::string& piece, std::uint64_t maxBytes) {
    if (!Send(head)) return 0;
    std::uint64_t sent = 0;
    while (sent < maxBytes && !Answered(0)) {
      if (!Send(piece)) break;
      sent += piece.size();
    }
    return sent;
  }
  // What the server sends until it closes or `waitMs` passes without a byte.
  std::string Reply(int waitMs = 3000) {
    std::string out;
    char buf[4096];
    while (Answered(waitMs)) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // The status of the first reply, 0 when there is none.
  int Status(int waitMs = 3000) {
    std::string r = Reply(waitMs);
    if (r.compare(0, 9, "HTTP/1.1 ") != 0 || r.size() < 12) return 0;
    return std::stoi(r.substr(9, 3));
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// This process's resident memory, in bytes.
inline std::int64_t ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return 0;
}

}  // namespace hf::testing
