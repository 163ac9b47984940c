// The fleet's room directory on Redis. A thread of its own registers this node and its
// rooms under keys that expire unless refreshed (a heartbeat each second, gone three
// seconds after the last), reads the other nodes' back, and stores and redeems tickets.
// The relay thread only swaps values with it under a short lock.
//
// When Redis cannot be reached, this node keeps going with the last view it had, logs
// that once, and tries again every quarter second; once back it registers anew at once.
//
// Keys (docs/fleet.md):
//   hordefall:node:<address>   hash: the node's address, protocol, load, candidate
//   hordefall:rooms:<address>  the node's room lists, one binary value
//   hordefall:nodes            set of every node's address (members whose node key has
//                              expired are removed by whoever reads them)
//   hordefall:candidates       set of the nodes that take new rooms
//   hordefall:epoch            counter, raised on every change of a room list
//   hordefall:ticket:<id>      one-time ticket, consumed by GETDEL
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "net/fleet/RedisConnection.h"
#include "net/fleet/RedisUrl.h"
#include "net/server/RoomDirectory.h"

namespace hf::net {

struct RedisDirectoryTiming {
  std::chrono::milliseconds heartbeat{1000};
  std::chrono::milliseconds expiry{3000};
  // How often the shared change counter is looked at between heartbeats, so a lobby
  // shows another node's new room well within a heartbeat.
  std::chrono::milliseconds poll{100};
  std::chrono::milliseconds ticketLifetime{10000};
  std::chrono::milliseconds reconnect{250};
  std::chrono::milliseconds ioTimeout{500};
};

class RedisDirectory final : public RoomDirectory {
 public:
  enum class LogLevel { Info, Warning };
  using LogSink = std::function<void(LogLevel, const std::string&)>;

  // Starts the thread; `self` is this node's address as clients reach it.
  RedisDirectory(RedisUrl url, std::string self, LogSink log, RedisDirectoryTiming timing = {});
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  void Report(NodeReport report) override;
  std::shared_ptr<const FleetView> TakeView() override;
  void IssueTicket(std::uint64_t request, std::string value) override;
  void RedeemTicket(std::uint64_t request, std::string ticket) override;
  std::vector<TicketReply> TakeReplies() override;

  // Seconds since this node's records were last written; negative before the first.
  double HeartbeatAgeSeconds() const;
  bool connected() const { return connected_.load(std::memory_order_relaxed); }
  // Takes this node's records out of the directory now (on the thread; waits for it, at
  // most one I/O timeout), then stops the thread.
  void Withdraw();

 private:
  struct TicketRequest {
    std::uint64_t id = 0;
    bool redeem = false;
    std::string payload;
  };

  void Run();
  bool EnsureConnected();
  void Lost(const std::string& why);
  bool Beat(bool roomsChanged);
  bool PollEpoch(bool& changed);
  bool ReadFleet();
  void Serve(const TicketRequest& r);
  void Reply(TicketReply reply);
  std::string NodeKey(const std::string& address) const { return "hordefall:node:" + address; }
  std::string RoomsKey(const std::string& address) const { return "hordefall:rooms:" + address; }

  const RedisUrl url_;
  const std::string self_;
  LogSink log_;
  const RedisDirectoryTiming timing_;
  RedisConnection redis_;  // the thread's only

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false, withdraw_ = false;
  NodeReport report_;
  bool reportNew_ = false;
  std::deque<TicketRequest> requests_;
  std::vector<TicketReply> replies_;
  std::shared_ptr<const FleetView> view_;
  bool viewNew_ = false;

  std::atomic<bool> connected_{false};
  std::atomic<std::int64_t> lastBeatUs_{-1};
  // The thread's own.
  bool everConnected_ = false, lostLogged_ = false;
  std::chrono::steady_clock::time_point lostAt_{};
  long long epoch_ = -1;
  std::string lastRooms_;
  std::thread thread_;
};

}  // namespace hf::net
