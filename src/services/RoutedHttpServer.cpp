/*
 * Runs cpp-httplib's request handling on a request already held in memory. Serve wraps the request
 * and the socket in a stream: the library's reads are served from the string, its writes go to the
 * socket. The first send error or missed deadline marks the stream failed for good, and that flag
 * helps decide whether the connection is kept.
 */
#include "services/RoutedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace hf::services {
namespace {

// A request already read whole, and the socket its reply goes to.
class RequestStream : public httplib::Stream {
 public:
  // The deadline is fixed here, once for the whole reply, and the handler's own time counts
  // against it: with 5000 ms, a handler that takes 2000 leaves 3000 for waiting on the socket.
  RequestStream(int fd, const std::string& request, const std::string& peer,
                std::int64_t writeTimeoutMs)
      : fd_(fd),
        request_(request),
        peer_(peer),
        deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(writeTimeoutMs)) {}

  bool is_readable() const override { return read_ < request_.size(); }
  bool is_writable() const override { return !failed_; }

  // Returns 0 once the request is used up, as at the end of a stream.
  ssize_t read(char* ptr, size_t size) override {
    std::size_t n = std::min(size, request_.size() - read_);
    std::memcpy(ptr, request_.data() + read_, n);
    read_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::size_t sent = 0;
    while (sent < size && !failed_) {
      // MSG_NOSIGNAL makes a connection closed by the peer an error here instead of a SIGPIPE,
      // which by default would end the process.
      ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The socket is non-blocking: wait for room, but not past the deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline_ - std::chrono::steady_clock::now())
                        .count();
        pollfd p{fd_, POLLOUT, 0};
        // Only a full socket consults the deadline. Poll also wakes for an error or hang-up, which
        // the next send then reports.
        if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0) continue;
      }
      failed_ = true;
    }
    return failed_ ? -1 : static_cast<ssize_t>(sent);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = peer_;
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ip.clear();
    port = 0;
    // On failure the caller gets an empty address and port 0.
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (ss.ss_family == AF_INET) {
      auto& a = reinterpret_cast<sockaddr_in&>(ss);
      inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
      port = ntohs(a.sin_port);
    } else if (ss.ss_family == AF_INET6) {
      auto& a = reinterpret_cast<sockaddr_in6&>(ss);
      inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
      port = ntohs(a.sin6_port);
    }
    ip = text;
  }
  socket_t socket() const override { return fd_; }

  bool failed() const { return failed_; }

 private:
  int fd_;
  // Held by reference, so the string must outlive the stream; in Serve both last for the call.
  const std::string& request_;
  std::string peer_;
  std::size_t read_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool failed_ = false;
};

}  // namespace

bool RoutedHttpServer::Serve(int fd, const std::string& request, const std::string& peerAddress,
                             bool closeAfter, std::int64_t writeTimeoutMs) {
  RequestStream stream(fd, request, peerAddress, writeTimeoutMs);
  bool closed = false;
  bool ok = process_request(stream, closeAfter, closed, [](httplib::Request&) {});
  // A reply that was handled well still ends the connection if the library or the caller asked to
  // close, or if part of it could not be sent.
  return ok && !closed && !closeAfter && !stream.failed();
}

}  // namespace hf::services
