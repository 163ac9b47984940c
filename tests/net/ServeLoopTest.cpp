#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/server/RoomServer.h"
#include "net/server/ServeLoop.h"
#include "net/transport/EnetTransport.h"
#include "net/transport/LoopbackTransport.h"
#include "net/transport/TimeSource.h"

namespace hf::net {
namespace {

using Clock = std::chrono::steady_clock;

// The server's next timed work is what bounds the loop's wait: nothing without peers,
// a new connection's handshake deadline once one is waiting for its Hello.
TEST(ServeLoop, NextDueIsTheHandshakeDeadline) {
  VirtualTimeSource time;
  LoopbackNetwork net(time);
  auto listener = net.Listen("server");
  ServerLimits limits;
  limits.handshakeTimeoutUs = 250'000;
  RoomServer server(*listener, time, limits);
  server.SetLogSink([](ServerLogLevel, const std::string&) {});
  server.Service();
  EXPECT_EQ(server.NextDueUs(), INT64_MAX);

  time.Advance(1000);
  auto client = net.Connect("server");
  server.Service();
  ASSERT_EQ(server.peerCount(), 1u);
  EXPECT_EQ(server.NextDueUs(), 1000 + 250'000);

  // Past the deadline the silent peer is dropped and nothing is due any more.
  time.Advance(250'000);
  server.Service();
  EXPECT_EQ(server.peerCount(), 0u);
  EXPECT_EQ(server.NextDueUs(), INT64_MAX);
}

// An ENet wait ends when a packet arrives, not at its timeout, and the loop serves a
// client and stops when told to.
TEST(ServeLoop, WaitsOnTheSocketAndServes) {
  std::string error;
  std::uint16_t port = 0;
  auto listener = ListenEnet("127.0.0.1", 0, 8, error, &port);
  ASSERT_TRUE(listener) << error;
  auto client = ConnectEnet("127.0.0.1", port, error);
  ASSERT_TRUE(client) << error;

  // The connect request wakes a long wait at once.
  std::vector<TransportEvent> events;
  client->Poll(events);
  const auto start = Clock::now();
  listener->Wait(3'000'000);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));

  SteadyTimeSource time;
  RoomServer server(*listener, time);
  server.SetLogSink([](ServerLogLevel, const std::string&) {});
  std::atomic<bool> stop{false};
  std::thread loop([&] { ServeUntilStopped(server, *listener, stop); });
  bool connected = false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!connected && Clock::now() < deadline) {
    client->Poll(events);
    for (const auto& e : events) connected |= e.type == TransportEvent::Type::Connected;
    events.clear();
    client->Wait(1000);
  }
  stop = true;
  loop.join();
  EXPECT_TRUE(connected);
  // ENet tells the client first; the server counts the peer once the client's
  // acknowledgement arrives, which may be after the loop has stopped.
  for (auto until = Clock::now() + std::chrono::seconds(5);
       server.peerCount() == 0 && Clock::now() < until;) {
    client->Poll(events);
    events.clear();
    listener->Wait(1000);
    server.Service();
  }
  EXPECT_EQ(server.peerCount(), 1u);
}

}  // namespace
}  // namespace hf::net
