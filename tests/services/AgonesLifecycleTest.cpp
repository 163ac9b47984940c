// The server program under a stand-in for the fleet manager's SDK sidecar: an HTTP server
// of the test's own on a free loopback port, named to the program by
// AGONES_SDK_HTTP_PORT, that keeps every request it gets. The requests are the documented
// REST gateway's: POST /ready, POST /health, PATCH /v1beta1/counters/<name> with
// {"count":"N"}, POST /shutdown.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"
#include "net/transport/EnetTransport.h"
#include "support/ChildProcess.h"

namespace hf::services {
namespace {

using Clock = testing_support::ChildProcess::Clock;

struct Request {
  std::string method, path, body;
};

class SdkStandIn {
 public:
  SdkStandIn() {
    auto keep = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      requests_.push_back({req.method, req.path, req.body});
      res.set_content("{}", "application/json");
    };
    http_.Post(R"(/.*)", keep);
    http_.Patch(R"(/.*)", keep);
    port = static_cast<std::uint16_t>(http_.bind_to_any_port("127.0.0.1"));
    thread_ = std::thread([this] { http_.listen_after_bind(); });
  }
  ~SdkStandIn() {
    http_.stop();
    thread_.join();
  }
  std::vector<Request> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int Count(const std::string& method, const std::string& path, const std::string& body = "") {
    int n = 0;
    for (const Request& r : requests()) n += r.method == method && r.path == path && (body.empty() || r.body == body);
    return n;
  }
  std::uint16_t port = 0;

 private:
  httplib::Server http_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

bool Eventually(const std::function<bool()>& done, std::chrono::seconds within = std::chrono::seconds(15)) {
  const auto end = Clock::now() + within;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A bare room-network client over UDP, enough to open a room.
class RoomOpener {
 public:
  RoomOpener(std::uint16_t port, std::string& error) : transport_(net::ConnectEnet("127.0.0.1", port, error)) {}
  bool CreateRoom(const std::string& name) {
    if (!transport_ || !Pump([](net::Op) { return false; }, true)) return false;
    Send(net::Op::Hello, net::HelloMsg{net::kProtocolVersion, "1.0", "opener"});
    if (!Pump([](net::Op op) { return op == net::Op::Welcome; })) return false;
    net::CreateRoomMsg create;
    create.name = name;
    Send(net::Op::CreateRoom, create);
    return Pump([](net::Op op) { return op == net::Op::RoomJoined; });
  }
  void Leave() { transport_.reset(); }

 private:
  template <class Body>
  void Send(net::Op op, const Body& body) {
    net::PacketBuilder p;
    p.Add(op, body);
    transport_->Send(net::kServerPeer, net::Channel::Reliable, p.bytes());
    transport_->Flush();
  }
  bool Pump(const std::function<bool(net::Op)>& done, bool untilConnected = false) {
    return Eventually([&] {
      std::vector<net::TransportEvent> events;
      transport_->Wait(5000);
      transport_->Poll(events);
      bool finished = false;
      for (auto& e : events) {
        if (e.type == net::TransportEvent::Type::Connected && untilConnected) finished = true;
        if (e.type != net::TransportEvent::Type::Received) continue;
        net::ForEachMessage(e.data, 1 << 16, [&](std::uint8_t op, net::WireReader&) {
          if (done(static_cast<net::Op>(op))) finished = true;
        });
      }
      return finished;
    });
  }
  std::unique_ptr<net::Transport> transport_;
};

TEST(AgonesLifecycleTest, TheNodeReportsReadyHealthAndCountsAndShutsDownAfterItsDrain) {
  SdkStandIn sdk;
  ASSERT_GT(sdk.port, 0);
  // Only the child is meant to see it: it is taken away again once the child runs.
  setenv("AGONES_SDK_HTTP_PORT", std::to_string(sdk.port).c_str(), 1);
  testing_support::ChildProcess server(HF_SERVER_BINARY,
                                       {"--host", "127.0.0.1", "--port", "0", "--no-backend", "--referee", "off"},
                                       /*quiet=*/true);
  unsetenv("AGONES_SDK_HTTP_PORT");
  ASSERT_TRUE(server.started()) << server.error();
  auto line = server.ReadLine(Clock::now() + std::chrono::seconds(15));
  ASSERT_TRUE(line);
  const std::uint16_t port = static_cast<std::uint16_t>(std::atoi(line->c_str() + line->rfind(':') + 1));

  ASSERT_TRUE(Eventually([&] { return sdk.Count("POST", "/ready") == 1; }));
  EXPECT_EQ(sdk.requests().front().path, "/ready") << "Ready comes before anything else";
  EXPECT_TRUE(Eventually([&] { return sdk.Count("PATCH", "/v1beta1/counters/rooms", R"({"count":"0"})") == 1; }));

  // A room opens and closes: the counters follow.
  std::string error;
  RoomOpener opener(port, error);
  ASSERT_TRUE(opener.CreateRoom("counted")) << error;
  EXPECT_TRUE(Eventually([&] { return sdk.Count("PATCH", "/v1beta1/counters/rooms", R"({"count":"1"})") == 1; }));
  EXPECT_TRUE(Eventually([&] { return sdk.Count("PATCH", "/v1beta1/counters/players", R"({"count":"1"})") == 1; }));
  opener.Leave();
  EXPECT_TRUE(Eventually([&] { return sdk.Count("PATCH", "/v1beta1/counters/rooms", R"({"count":"0"})") == 2; }));

  // Health every 2 s: two of them within some seconds of each other.
  EXPECT_TRUE(Eventually([&] { return sdk.Count("POST", "/health") >= 2; }));

  // SIGTERM drains (nothing to wait for here), then Shutdown, then a clean exit.
  ASSERT_TRUE(server.Signal(SIGTERM));
  ASSERT_TRUE(server.WaitExit(Clock::now() + std::chrono::seconds(15)));
  EXPECT_EQ(server.exitCode(), 0);
  EXPECT_EQ(sdk.Count("POST", "/shutdown"), 1);
  EXPECT_EQ(sdk.requests().back().path, "/shutdown") << "Shutdown is the last word";
}

}  // namespace
}  // namespace hf::services
