/*
 * Keeps a background thread that reports this process to the Agones sidecar by small HTTP
 * requests. Another thread leaves the newest counts in two atomics, and Run picks them up on its
 * next pass, so storing them does not wait for the network. stop_ is guarded by the mutex and
 * paired with the condition variable, which lets Shutdown or the destructor cut a wait short. The
 * expected order is FromEnvironment, Start once, SetCounts as often as needed, then Shutdown.
 */
#include "AgonesLifecycle.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>

namespace hf::server {

namespace {

constexpr auto kHealthEvery = std::chrono::seconds(2);
constexpr auto kReadyRetry = std::chrono::milliseconds(500);

std::string CountBody(std::size_t n) {
  // The counter's count is an Int64Value, which JSON carries as a string.
  return "{\"count\":\"" + std::to_string(n) + "\"}";
}

}  // namespace

std::unique_ptr<AgonesLifecycle> AgonesLifecycle::FromEnvironment(LogSink log, std::string& error) {
  const char* port = std::getenv("AGONES_SDK_HTTP_PORT");
  if (!port || !*port) return nullptr;
  char* end = nullptr;
  const long n = std::strtol(port, &end, 10);
  // Text without digits or with a tail, such as "80x", leaves end before the terminator. The range
  // check refuses 0 and 70000, so the narrowing cast below loses nothing.
  if (*end != '\0' || n <= 0 || n > 65535) {
    error = std::string("AGONES_SDK_HTTP_PORT is not a port: \"") + port + "\"";
    return nullptr;
  }
  return std::make_unique<AgonesLifecycle>(static_cast<std::uint16_t>(n), std::move(log));
}

AgonesLifecycle::AgonesLifecycle(std::uint16_t sdkPort, LogSink log) : port_(sdkPort), log_(std::move(log)) {}

// Stops the thread without sending Shutdown. After Shutdown, or without Start, there is nothing
// left to join.
AgonesLifecycle::~AgonesLifecycle() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AgonesLifecycle::Start() {
  thread_ = std::thread([this] { Run(); });
}

void AgonesLifecycle::SetCounts(std::size_t rooms, std::size_t players) {
  // Relaxed order is enough: each count stands alone and no other data is read on the strength of
  // it.
  rooms_.store(rooms, std::memory_order_relaxed);
  players_.store(players, std::memory_order_relaxed);
}

void AgonesLifecycle::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joined before the post, so no heartbeat or count can follow the Shutdown message. The post
  // then runs on the caller's thread.
  if (thread_.joinable()) thread_.join();
  if (Post("/shutdown", "{}")) log_("told the fleet manager: Shutdown");
}

bool AgonesLifecycle::Post(const std::string& path, const std::string& body, const char* method) {
  httplib::Client http("127.0.0.1", port_);
  http.set_connection_timeout(1);
  http.set_read_timeout(2);
  auto res = std::string(method) == "PATCH" ? http.Patch(path, body, "application/json")
                                            : http.Post(path, body, "application/json");
  // No answer at all gives an empty result; otherwise any status from 200 to 299 counts as
  // success.
  return res && res->status / 100 == 2;
}

void AgonesLifecycle::Run() {
  // The sidecar may start after this process: Ready is tried until it answers.
  bool ready = false, warned = false;
  // A value no real count reaches, so the first count is sent even when it is 0.
  std::size_t sentRooms = SIZE_MAX, sentPlayers = SIZE_MAX;
  auto nextHealth = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (stop_) return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!ready) {
      ready = Post("/ready", "{}");
      if (ready) {
        log_("told the fleet manager: Ready");
      } else if (!warned) {
        log_("the fleet manager's SDK on port " + std::to_string(port_) + " does not answer yet; trying again");
        warned = true;
      }
    }
    if (ready && now >= nextHealth) {
      Post("/health", "{}");
      // Moved on whether or not the post succeeded; a lost heartbeat is followed by the next one
      // about 2 s later.
      nextHealth = now + kHealthEvery;
    }
    const std::size_t rooms = rooms_.load(std::memory_order_relaxed);
    const std::size_t players = players_.load(std::memory_order_relaxed);
    // Remembered as sent only after success, so a failed update is tried again on the next pass.
    // Changes between two passes are merged into the newest value.
    if (ready && rooms != sentRooms && Post("/v1beta1/counters/rooms", CountBody(rooms), "PATCH")) sentRooms = rooms;
    if (ready && players != sentPlayers && Post("/v1beta1/counters/players", CountBody(players), "PATCH")) {
      sentPlayers = players;
    }
    std::unique_lock lock(mutex_);
    // The predicate is checked under the lock before waiting, so a stop set during the requests
    // above ends the wait at once.
    wake_.wait_for(lock, ready ? std::chrono::milliseconds(250) : kReadyRetry, [this] { return stop_; });
  }
}

}  // namespace hf::server
