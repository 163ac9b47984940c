// The backend over HTTP: device login, the title's data, match results, statistics and
// leaderboards, served from a BackendStore.
// An HttpFront reads the requests and holds clients to the limits; cpp-httplib routes
// each whole request and writes its reply on one of the front's workers. Start() binds
// and listens; Stop() (or the destructor) shuts it down. Log lines name accounts by
// number and sessions and devices only by fingerprint.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "services/HttpLimits.h"
#include "services/RoomTicket.h"

namespace hf::services {

class BackendStore;
class HttpFront;
class RoutedHttpServer;

enum class BackendLogLevel { Info, Warning, Error };
using BackendLogSink = std::function<void(BackendLogLevel, const std::string&)>;

struct BackendServerOptions {
  // The secret shared with the room servers: logins are answered with a room ticket
  // signed with it, and the match results they post are checked with it. Without one no
  // login carries a ticket and every result is refused.
  std::string roomKey;
  std::int64_t ticketLifetimeSeconds = kDefaultTicketLifetimeSeconds;
  // Unix seconds now, for the weekly leaderboards; the system clock when empty.
  std::function<std::int64_t()> clock = {};
};

class BackendServer {
 public:
  // `store` must outlive the server. The sink is called from worker threads.
  explicit BackendServer(BackendStore& store, BackendLogSink log = {},
                         const HttpLimits& limits = DefaultLimits(),
                         BackendServerOptions options = {});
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
  std::uint64_t requestCount() const;
  // Connections open now.
  std::size_t openConnections() const;
  // The limits with the body limit of the backend's protocol.
  static HttpLimits DefaultLimits();

 private:
  void Routes();
  void Log(BackendLogLevel level, const std::string& line) const;

  BackendStore& store_;
  BackendLogSink log_;
  BackendServerOptions options_;
  std::unique_ptr<RoutedHttpServer> http_;
  std::unique_ptr<HttpFront> front_;
  std::string host_;
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> requests_{0};
};

}  // namespace hf::services
