// An honest phone on a slow link (2 Mbit/s each way, through a network namespace and a
// token-bucket shaper) in a room with a member that streams junk at 480 KiB a second,
// inside its own byte budget. The server shares the phone's downlink between the
// senders, so the junk passed on stays a fraction of the link: the honest member's
// streams reach the phone without queueing behind it and no remote call is lost.
// Needs root (namespaces and tc); skipped with a reason otherwise.
#include <gtest/gtest.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetFixture.h"
#include "RawPeer.h"
#include "net/server/RoomServer.h"
#include "net/transport/EnetTransport.h"
#include "net/transport/TimeSource.h"

namespace hf::net::testing {
namespace {

using engine::Value;

bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A namespace joined to this one by a veth pair, with both directions shaped.
class ShapedNamespace {
 public:
  ShapedNamespace() {
    const std::string id = std::to_string(::getpid() % 100000);
    ns_ = "hfshape" + id;
    const std::string outer = "hfo" + id, inner = "hfi" + id;
    const int subnet = static_cast<int>(::getpid() % 250);
    serverAddress = "10.231." + std::to_string(subnet) + ".1";
    const std::string phone = "10.231." + std::to_string(subnet) + ".2";
    // 400 ms of queue at 2 Mbit/s: a link that fills shows it as delay, as a phone's does.
    const std::string shape = " root tbf rate 2mbit burst 16kb latency 400ms";
    ok_ = Run("ip netns add " + ns_) &&
          Run("ip link add " + outer + " type veth peer name " + inner) &&
          Run("ip link set " + inner + " netns " + ns_) &&
          Run("ip addr add " + serverAddress + "/30 dev " + outer) && Run("ip link set " + outer + " up") &&
          Run("ip netns exec " + ns_ + " ip addr add " + phone + "/30 dev " + inner) &&
          Run("ip netns exec " + ns_ + " ip link set " + inner + " up") &&
          Run("ip netns exec " + ns_ + " ip link set lo up") &&
          Run("tc qdisc add dev " + outer + shape) &&
          Run("ip netns exec " + ns_ + " tc qdisc add dev " + inner + shape);
    outer_ = outer;
  }
  ~ShapedNamespace() {
    Run("ip link del " + outer_);
    Run("ip netns del " + ns_);
  }
  bool ok() const { return ok_; }

  // Runs `make` with this thread inside the namespace, so the sockets it opens live
  // there; they stay there after the thread comes back.
  template <class F>
  auto Inside(F make) {
    int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    int there = ::open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
    ::setns(there, CLONE_NEWNET);
    auto made = make();
    ::setns(home, CLONE_NEWNET);
    ::close(there);
    ::close(home);
    return made;
  }

  std::string serverAddress;

 private:
  std::string ns_, outer_;
  bool ok_ = false;
};

// A member on ENet that keeps what it is sent, and when it arrived.
class Member : public Inbox {
 public:
  Member(const std::string& address, std::uint16_t port) {
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    ENetAddress a{};
    enet_address_set_host(&a, address.c_str());
    a.port = port;
    peer_ = enet_host_connect(host_, &a, 2, 0);
    enet_host_flush(host_);
  }
  ~Member() {
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    enet_host_destroy(host_);
  }
  template <class Body>
  void Send(Op op, const Body& body, Channel channel = Channel::Reliable) {
    PacketBuilder p;
    p.Add(op, body);
    bool reliable = channel == Channel::Reliable;
    enet_peer_send(peer_, reliable ? 0 : 1,
                   enet_packet_create(p.bytes().data(), p.bytes().size(),
                                      reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
  }
  void Poll(const TimeSource& clock) {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      std::span<const std::uint8_t> data(ev.packet->data, ev.packet->dataLength);
      ForEachMessage(data, 1 << 20, [&](std::uint8_t op, WireReader& body) {
        auto rest = body.Take(body.remaining(), "body");
        if (op == static_cast<std::uint8_t>(Op::SerializeEvent)) {
          SerializeEventMsg m;
          WireReader r(rest);
          if (ReadBody(r, m, DecodeContext{})) streamDelaysUs[m.sender].push_back(clock.NowUs() - m.serverTimeUs);
          return;
        }
        received.emplace_back(static_cast<Op>(op), Bytes(rest.begin(), rest.end()));
      });
      enet_packet_destroy(ev.packet);
    }
    enet_host_flush(host_);
  }
  std::int32_t Actor() const {
    auto joined = All<RoomJoinedMsg>(Op::RoomJoined);
    return joined.empty() ? 0 : joined.back().localActor;
  }

  bool connected = false;
  // From relay to arrival, by sender.
  std::map<std::int32_t, std::vector<std::int64_t>> streamDelaysUs;

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

TEST(ShapedLink, AFloodedRoomsHonestMemberKeepsItsStreamsAndCalls) {
  ShapedNamespace shaped;
  if (!shaped.ok()) GTEST_SKIP() << "cannot make a shaped network namespace (needs root, ip and tc)";
  std::string error;
  std::uint16_t port = 0;
  auto transport = ListenEnet(shaped.serverAddress, 0, 16, error, &port);
  ASSERT_TRUE(transport) << error;
  SteadyTimeSource clock;
  RoomServer server(*transport, clock);
  server.SetLogSink([](ServerLogLevel, const std::string&) {});

  Member honest(shaped.serverAddress, port), flooder(shaped.serverAddress, port);
  std::unique_ptr<Member> phone = shaped.Inside([&] { return std::make_unique<Member>(shaped.serverAddress, port); });
  std::vector<Member*> all{&honest, &flooder, phone.get()};
  auto pump = [&] {
    server.Service();
    for (Member* m : all) m->Poll(clock);
  };
  auto until = [&](auto done, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
      pump();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
  };
  ASSERT_TRUE(until([&] { return std::all_of(all.begin(), all.end(), [](Member* m) { return m->connected; }); }, 10));
  CreateRoomMsg create;
  create.name = "R";
  create.maxPlayers = 8;
  honest.Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "Honest"});
  honest.Send(Op::CreateRoom, create);
  ASSERT_TRUE(until([&] { return honest.Actor() != 0; }, 10));
  for (Member* m : {&flooder, phone.get()}) {
    m->Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, m == phone.get() ? "Phone" : "Flooder"});
    m->Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
  }
  ASSERT_TRUE(until([&] { return flooder.Actor() != 0 && phone->Actor() != 0; }, 10));

  // Three seconds: the honest member streams at 10 Hz and calls the room every 100 ms;
  // the flooder streams 480 KiB a second of junk, 48 KiB each 100 ms.
  const SerializeMsg move({ViewStream(1, {Value(engine::Vector3(1, 2, 3)), Value(true)})});
  const SerializeMsg junk({ViewStream(1, {Value(engine::Bytes(1000, 7))})});
  int calls = 0, streams = 0;
  const auto start = std::chrono::steady_clock::now();
  auto nextTick = start;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
    if (std::chrono::steady_clock::now() >= nextTick) {
      nextTick += std::chrono::milliseconds(100);
      honest.Send(Op::Serialize, move, Channel::Unsequenced);
      ++streams;
      honest.Send(Op::Rpc, RpcMsg{1, "Ping", RpcTarget::Others, 0, {Value(static_cast<std::int32_t>(calls++))}});
      for (int k = 0; k < 48; ++k) flooder.Send(Op::Serialize, junk, Channel::Unsequenced);
    }
    pump();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  // Whatever is still queued arrives.
  until([&] { return phone->Count(Op::RpcEvent) >= static_cast<std::size_t>(calls); }, 5);

  EXPECT_EQ(phone->Count(Op::RpcEvent), static_cast<std::size_t>(calls)) << "no remote call is lost";
  auto& delays = phone->streamDelaysUs[honest.Actor()];
  ASSERT_FALSE(delays.empty());
  EXPECT_GE(delays.size(), static_cast<std::size_t>(streams) * 9 / 10) << "of " << streams << " streams";
  std::sort(delays.begin(), delays.end());
  EXPECT_LT(delays.back(), 150'000) << "the slowest honest stream, in µs";
  EXPECT_GT(server.stats().streamsThrottled, 0u) << "the flooder was held to its share";
  EXPECT_FALSE(phone->streamDelaysUs[flooder.Actor()].empty()) << "slowed, not cut off";
}

}  // namespace
}  // namespace hf::net::testing
