/*
 * Serves HTTP with one epoll thread for all connections and a set of workers that run the serve
 * function. A request passes through Accept, Read and Advance into jobs_, where Work takes it; the
 * outcome returns through done_ and an eventfd to TakeDone, which reuses or closes the connection.
 * While the loop runs, only its thread touches connections_ and perAddress_, so they need no lock;
 * jobs_, done_ and workersStop_ are shared under mutex_. A socket that is with a worker is out of
 * epoll, and the loop neither reads nor closes it.
 */
#include "services/HttpFront.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hf::services {
namespace {

constexpr std::size_t kReadChunk = 16 * 1024;
// A refused connection's unread bytes are read and dropped for this long before it is
// closed, so that the close does not reset the connection before the client has read
// the refusal. Bounded in bytes too.
constexpr auto kDrainTime = std::chrono::milliseconds(500);
constexpr std::size_t kDrainBytes = 64 * 1024;
// The longest wait in epoll and the gap between sweeps, so a passed deadline is noticed about 50
// ms late at worst in an idle loop.
constexpr int kTickMs = 50;

std::string PeerAddress(const sockaddr_storage& ss) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(ss).sin_addr, text, sizeof text);
  } else if (ss.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(ss).sin6_addr;
    // An IPv4 client on a dual-stack socket counts as its IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&a6))
      inet_ntop(AF_INET, &a6.s6_addr[12], text, sizeof text);
    else
      inet_ntop(AF_INET6, &a6, text, sizeof text);
  }
  return text;
}

// Builds a complete reply that announces the close. `code` and `message` go into the JSON as they
// are, so they must not contain anything that needs escaping.
std::string ErrorReply(int status, const char* reason, const char* code, const char* message) {
  std::string body =
      std::string("{\"error\":\"") + code + "\",\"errorMessage\":\"" + message + "\"}";
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 417: return "Expectation Failed";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// Best effort on a non-blocking socket: a refusal is small, and a client that does not
// take it in at once gets nothing more.
void SendNow(int fd, const std::string& bytes) {
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

HttpFront::HttpFront(const HttpLimits& limits, HttpServeFn serve)
    : limits_(limits), serve_(std::move(serve)) {}

// The threads use this object, so they have to be joined before its members go. Stop does nothing
// if Start never succeeded.
HttpFront::~HttpFront() {
  Stop();
}

// Binds the listener, sets up epoll and then starts the threads. An empty host listens on the
// wildcard address. A failure returns before any thread exists, so Start may be called again.
bool HttpFront::Start(const std::string& host, std::uint16_t port, std::string& error) {
  if (thread_.joinable()) {
    error = "the backend is already serving";
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found) != 0 ||
      !found) {
    error = "cannot resolve " + host;
    return false;
  }
  // The host may resolve to several addresses; the first that can be bound and listened on is
  // used, and setting listen_ ends the loop.
  for (addrinfo* a = found; a && listen_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0) {
      listen_ = fd;
    } else {
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listen_ < 0) {
    error = "cannot listen on " + host + ":" + std::to_string(port);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&bound), &len);
  // Read back from the socket, since port 0 lets the system choose one.
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                            : reinterpret_cast<sockaddr_in&>(bound).sin_port);

  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  // Lets other threads interrupt epoll_wait: workers write to it when a request is done, Stop when
  // the loop should end.
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev);
  ev.data.fd = wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);

  // hardware_concurrency may return 0 when it is unknown; the result is then 4. With 16 it is 16.
  std::size_t workers =
      limits_.workers ? limits_.workers : std::max(4u, std::thread::hardware_concurrency());
  stopping_ = false;
  workersStop_ = false;
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  thread_ = std::thread([this] { Loop(); });
  return true;
}

// The order matters: the loop ends first, so no new jobs appear, then the workers, and only then
// are sockets closed, because a worker may still be using one. Queued jobs are dropped, but those
// being served run to their end. The serve function must not call this, as its worker would wait
// for itself.
void HttpFront::Stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  std::uint64_t one = 1;
  (void)::write(wake_, &one, sizeof one);
  thread_.join();
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that a worker that has just checked the condition and is about to
    // sleep cannot miss the notification.
    workersStop_ = true;
    jobs_.clear();
  }
  jobReady_.notify_all();
  for (auto& w : workers_) w.join();
  workers_.clear();
  done_.clear();
  for (auto& [fd, c] : connections_) ::close(fd);
  connections_.clear();
  perAddress_.clear();
  open_ = 0;
  ::close(listen_);
  ::close(epoll_);
  ::close(wake_);
  listen_ = epoll_ = wake_ = -1;
}

// Epoll is level-triggered here: a socket added again with bytes still unread is reported at once,
// so what arrived while a worker had it is not lost.
bool HttpFront::Watch(int fd, bool on) {
  if (!on) return ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr) == 0;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.fd = fd;
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void HttpFront::Loop() {
  epoll_event events[256];
  auto nextSweep = Clock::now();
  while (!stopping_) {
    int n = ::epoll_wait(epoll_, events, 256, kTickMs);
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == listen_) {
        Accept();
      } else if (fd == wake_) {
        std::uint64_t count;
        (void)::read(wake_, &count, sizeof count);
        // One wake-up may stand for several finished requests, as the eventfd only adds up a
        // count; TakeDone therefore empties the whole list.
        TakeDone();
      } else if (auto it = connections_.find(fd); it != connections_.end()) {
        Read(*it->second);
      }
    }
    // Checked after each batch and not only on a timeout, so that steady traffic cannot put off
    // the deadlines.
    if (Clock::now() >= nextSweep) {
      Sweep();
      nextSweep = Clock::now() + std::chrono::milliseconds(kTickMs);
    }
  }
}

// Takes connections until accept4 has no more to give. A full server turns a client away at once,
// while a full address gets a Connection that is refused and drained.
void HttpFront::Accept() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listen_, reinterpret_cast<sockaddr*>(&peer), &len,
                       SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop watching the listener for a moment instead of
        // spinning on it; the sweep watches it again.
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listen_, nullptr);
        acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(100);
      }
      return;
    }
    if (connections_.size() >= limits_.maxConnections) {
      refused_.fetch_add(1, std::memory_order_relaxed);
      SendNow(fd, ErrorReply(503, Reason(503), "TooManyConnections", "the backend is full"));
      ::close(fd);
      continue;
    }
    std::string address = PeerAddress(peer);
    auto counted = perAddress_.find(address);
    const bool addressFull =
        counted != perAddress_.end() && counted->second >= limits_.maxConnectionsPerAddress;
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    auto c = std::make_unique<Connection>(limits_);
    c->fd = fd;
    // One turned away is not counted against its address (Close finds no "" entry).
    c->address = addressFull ? std::string() : address;
    c->deadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
    if (!Watch(fd, true)) {
      ::close(fd);
      continue;
    }
    // Counted only once the socket is watched, so the failure path above has nothing to undo.
    if (!addressFull) ++perAddress_[address];
    Connection& added = *connections_.emplace(fd, std::move(c)).first->second;
    open_.store(connections_.size(), std::memory_order_relaxed);
    // Told through the refusal path, which reads what the client sends before the close
    // so that the reply is not lost to a reset.
    if (addressFull)
      Refuse(added, 503, "TooManyConnections", "too many connections from this address");
  }
}

// Close destroys the Connection, so each call to it is followed by a return with no further use of
// `c`.
void HttpFront::Read(Connection& c) {
  char buf[kReadChunk];
  // A few reads per wake-up, so one fast sender cannot starve the others.
  for (int round = 0; round < 4; ++round) {
    ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Close(c.fd);
      return;
    }
    // Nothing to read just now; epoll reports the socket again when there is.
    if (got < 0) return;
    if (c.draining) {
      c.drained += static_cast<std::size_t>(got);
      if (c.drained > kDrainBytes) {
        Close(c.fd);
        return;
      }
      continue;
    }
    Advance(c, c.reader.Feed(std::string_view(buf, static_cast<std::size_t>(got))));
    // Once a worker has the request, later bytes stay in the socket until TakeDone watches it
    // again.
    if (c.atWorker || c.draining) return;
  }
}

// Acts on what the reader made of the bytes so far: waits for more, refuses, or queues a complete
// request. Read calls it with new bytes, TakeDone with those left over from the previous request.
void HttpFront::Advance(Connection& c, HttpRequestReader::State state) {
  // The deadline is set once, when the request begins. Later bytes do not extend it, so a client
  // sending one byte at a time is still cut off after requestTimeoutMs.
  if (!c.timingRequest && c.reader.started()) {
    c.timingRequest = true;
    c.deadline = Clock::now() + std::chrono::milliseconds(limits_.requestTimeoutMs);
  }
  if (c.reader.wants100Continue) {
    c.reader.wants100Continue = false;
    SendNow(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  if (state == HttpRequestReader::State::Refused) {
    const HttpRefusal& r = c.reader.refusal();
    Refuse(c, r.status, r.code, r.message);
    return;
  }
  if (state != HttpRequestReader::State::Complete) return;
  // `served` counts finished requests: with a limit of 100 and 99 served, this is the last one and
  // the connection closes after it.
  bool closeAfter = c.served + 1 >= limits_.maxRequestsPerConnection;
  {
    std::lock_guard lock(mutex_);
    if (jobs_.size() >= limits_.maxQueuedRequests) {
      // Falls through to the refusal below, outside the lock.
      closeAfter = true;
    } else {
      jobs_.push_back({c.fd, c.reader.request(), c.address, closeAfter});
      c.atWorker = true;
    }
  }
  if (!c.atWorker) {
    Refuse(c, 503, "Busy", "the backend is busy; try again");
    return;
  }
  jobReady_.notify_one();
  // The worker may already be finished by now, which does no harm: its result waits in done_ until
  // this same thread gets to TakeDone, so the socket is always removed before it is added again.
  Watch(c.fd, false);
}

// Sends the reply and ends the sending side, but leaves the socket open for draining. Read closes
// it when the client does or sends too much, otherwise Sweep does after kDrainTime.
void HttpFront::Refuse(Connection& c, int status, const char* code, const char* message) {
  refused_.fetch_add(1, std::memory_order_relaxed);
  SendNow(c.fd, ErrorReply(status, Reason(status), code, message));
  ::shutdown(c.fd, SHUT_WR);
  c.draining = true;
  c.deadline = Clock::now() + kDrainTime;
}

void HttpFront::Close(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  if (!it->second->atWorker) Watch(fd, false);
  auto a = perAddress_.find(it->second->address);
  // Entries that reach 0 are removed, so the map holds only addresses with open connections.
  if (a != perAddress_.end() && --a->second == 0) perAddress_.erase(a);
  ::close(fd);
  connections_.erase(it);
  open_.store(connections_.size(), std::memory_order_relaxed);
}

void HttpFront::Sweep() {
  auto now = Clock::now();
  // A default time point means that accepting is not paused.
  if (acceptPausedUntil_ != Clock::time_point{} && now >= acceptPausedUntil_) {
    acceptPausedUntil_ = {};
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev);
  }
  // Collected first, because Close erases from connections_ and would invalidate the iterator of
  // the loop.
  std::vector<int> expired;
  for (auto& [fd, c] : connections_) {
    // A connection that is with a worker has no deadline here; its time starts again in TakeDone.
    if (!c->atWorker && now >= c->deadline) expired.push_back(fd);
  }
  for (int fd : expired) {
    Connection& c = *connections_.at(fd);
    // Nothing more is read from a client this slow: told why, then closed.
    if (c.timingRequest && !c.draining)
      Refuse(c, 408, "RequestTimeout", "the request did not arrive in time");
    Close(fd);
  }
}

void HttpFront::TakeDone() {
  std::vector<Done> done;
  {
    std::lock_guard lock(mutex_);
    // Swapped out so that the lock is released before Advance, which locks the same mutex to queue
    // a pipelined request.
    done.swap(done_);
  }
  for (const Done& d : done) {
    auto it = connections_.find(d.fd);
    if (it == connections_.end()) continue;
    Connection& c = *it->second;
    c.atWorker = false;
    if (!d.keepOpen || stopping_) {
      Close(d.fd);
      continue;
    }
    ++c.served;
    c.reader.Reset();
    c.timingRequest = false;
    // The idle time applies until the next request begins; Advance then replaces it with the
    // request timeout.
    c.deadline = Clock::now() + std::chrono::milliseconds(limits_.idleTimeoutMs);
    if (!Watch(c.fd, true)) {
      Close(d.fd);
      continue;
    }
    // A pipelined request may already be in the reader.
    Advance(c, c.reader.Feed({}));
  }
}

void HttpFront::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      jobReady_.wait(lock, [this] { return workersStop_ || !jobs_.empty(); });
      // Stopping comes before any job still in the queue.
      if (workersStop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without the lock and on several workers at once, so the serve function must be able to
    // take parallel calls. Its result says whether the connection may stay open, and closeAfter
    // overrides that.
    bool keepOpen = serve_(job.fd, job.request, job.address, job.closeAfter);
    {
      std::lock_guard lock(mutex_);
      done_.push_back({job.fd, keepOpen && !job.closeAfter});
    }
    // Written after the result is in done_, so the loop finds it there when it wakes.
    std::uint64_t one = 1;
    (void)::write(wake_, &one, sizeof one);
  }
}

}  // namespace hf::services
