// A fleet of room servers on one Redis of the benchmark's own (started as the fleet tests
// start theirs): how much longer a join takes when it is redirected from the node asked to
// the node that hosts the room than when it goes straight there, next to one bare
// connection set-up; and how much CPU a node's directory thread spends at 1,000 rooms.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/fleet/RedisDirectory.h"
#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"
#include "net/server/RoomServer.h"
#include "net/server/ServeLoop.h"
#include "net/transport/EnetTransport.h"
#include "support/RedisServer.h"

namespace hf::net {
namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr const char* kVersion = "1.0";

// One node in this process: a server on UDP with the directory, served on its own thread.
class BenchNode {
 public:
  explicit BenchNode(const RedisUrl& url) {
    std::string error;
    std::uint16_t port = 0;
    transport_ = ListenEnet("127.0.0.1", 0, EnetPeersFor(256), error, &port);
    if (!transport_) throw std::runtime_error(error);
    address = "127.0.0.1:" + std::to_string(port);
    this->port = port;
    directory_ = std::make_unique<RedisDirectory>(url, address, [](RedisDirectory::LogLevel, const std::string&) {});
    server_ = std::make_unique<RoomServer>(*transport_, clock_);
    server_->SetLogSink([](ServerLogLevel, const std::string&) {});
    server_->SetDirectory(directory_.get(), address);
    thread_ = std::thread([this] { ServeUntilStopped(*server_, *transport_, stop_); });
  }
  ~BenchNode() {
    stop_ = true;
    thread_.join();
  }
  std::string address;
  std::uint16_t port = 0;

 private:
  SteadyTimeSource clock_;
  std::unique_ptr<Transport> transport_;
  std::unique_ptr<RedisDirectory> directory_;
  std::unique_ptr<RoomServer> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A hand-driven client over UDP that waits for one message at a time.
class BenchPeer {
 public:
  explicit BenchPeer(std::uint16_t port) {
    std::string error;
    transport_ = ConnectEnet("127.0.0.1", port, error);
    if (!transport_) throw std::runtime_error(error);
  }
  template <class Body>
  void Send(Op op, const Body& body) {
    PacketBuilder p;
    p.Add(op, body);
    transport_->Send(kServerPeer, Channel::Reliable, p.bytes());
    transport_->Flush();
  }
  // Waits for the connection, says Hello and waits for the Welcome.
  void Handshake() {
    Await([](Op, const Bytes&) { return false; }, /*untilConnected=*/true);
    Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "bench"});
    Await([](Op op, const Bytes&) { return op == Op::Welcome; });
  }
  // The body of the first message of `op` or `other` to arrive.
  std::pair<Op, Bytes> AwaitEither(Op op, Op other) {
    std::pair<Op, Bytes> got;
    Await([&](Op o, const Bytes& b) {
      if (o != op && o != other) return false;
      got = {o, b};
      return true;
    });
    return got;
  }

 private:
  template <class F>
  void Await(F done, bool untilConnected = false) {
    const auto end = SteadyClock::now() + std::chrono::seconds(10);
    while (SteadyClock::now() < end) {
      transport_->Wait(1000);
      events_.clear();
      transport_->Poll(events_);
      bool finished = false;
      for (auto& e : events_) {
        if (e.type == TransportEvent::Type::Connected && untilConnected) finished = true;
        if (e.type != TransportEvent::Type::Received) continue;
        ForEachMessage(e.data, 1 << 16, [&](std::uint8_t op, WireReader& body) {
          auto rest = body.Take(body.remaining(), "body");
          if (!finished && done(static_cast<Op>(op), Bytes(rest.begin(), rest.end()))) finished = true;
        });
      }
      if (finished) return;
    }
    throw std::runtime_error("no answer from the node");
  }
  std::unique_ptr<Transport> transport_;
  std::vector<TransportEvent> events_;
};

struct JoinFleet {
  testing_support::RedisServer redis;
  std::unique_ptr<BenchNode> lobbyNode, gameNode;
  std::unique_ptr<BenchPeer> owner;  // keeps the room open
  JoinFleet() {
    RedisUrl url;
    std::string error;
    if (!redis.running() || !ParseRedisUrl(redis.Url(), url, error)) throw std::runtime_error(redis.error());
    lobbyNode = std::make_unique<BenchNode>(url);
    gameNode = std::make_unique<BenchNode>(url);
    owner = std::make_unique<BenchPeer>(gameNode->port);
    owner->Handshake();
    CreateRoomMsg create;
    create.name = "R";
    create.maxPlayers = 64;
    owner->Send(Op::CreateRoom, create);
    owner->AwaitEither(Op::RoomJoined, Op::JoinFailed);
    // Until the lobby node's view holds the room, a join there finds nothing.
    for (int i = 0; i < 100; ++i) {
      BenchPeer probe(lobbyNode->port);
      probe.Handshake();
      probe.Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
      if (probe.AwaitEither(Op::Redirect, Op::JoinFailed).first == Op::Redirect) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the lobby node never saw the room");
  }
};

JoinFleet& Fleet() {
  static JoinFleet fleet;
  return fleet;
}

void ReportPercentiles(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  if (ms.empty()) return;
  auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
}

enum class JoinPath { ConnectOnly, Direct, Redirected };

// One player from nothing to in the room (or, for ConnectOnly, to the Welcome).
void BM_FleetJoin(benchmark::State& state) {
  const auto path = static_cast<JoinPath>(state.range(0));
  JoinFleet& fleet = Fleet();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = SteadyClock::now();
    auto first = std::make_unique<BenchPeer>(path == JoinPath::Redirected ? fleet.lobbyNode->port : fleet.gameNode->port);
    first->Handshake();
    if (path != JoinPath::ConnectOnly) {
      first->Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
      auto [op, body] = first->AwaitEither(path == JoinPath::Direct ? Op::RoomJoined : Op::Redirect, Op::JoinFailed);
      if (op == Op::JoinFailed) throw std::runtime_error("join refused");
      if (path == JoinPath::Redirected) {
        RedirectMsg redirect;
        WireReader r(body);
        ReadBody(r, redirect, DecodeContext{});
        // As the client does: the next connection starts, then the first one ends.
        BenchPeer second(fleet.gameNode->port);
        first.reset();
        second.Handshake();
        second.Send(Op::RedeemTicket, RedeemTicketMsg{redirect.ticket});
        if (second.AwaitEither(Op::RoomJoined, Op::JoinFailed).first != Op::RoomJoined) {
          throw std::runtime_error("ticket refused");
        }
        const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
        state.SetIterationTime(elapsed);
        ms.push_back(elapsed * 1e3);
        continue;
      }
    }
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
    state.SetIterationTime(elapsed);
    ms.push_back(elapsed * 1e3);
  }
  ReportPercentiles(state, ms);
}
BENCHMARK(BM_FleetJoin)
    ->ArgName("path")  // 0: connection set-up and handshake only, 1: direct join, 2: redirected join
    ->Arg(0)->Arg(1)->Arg(2)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Three nodes' directory threads, each with `rooms` rooms, in this process and nothing
// else running: the CPU a node spends on its directory, as a share of one core. With
// `churn`, every node's list changes ten times a second (a player count moves).
void BM_DirectoryTraffic(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  const bool churn = state.range(1) != 0;
  testing_support::RedisServer redis;
  RedisUrl url;
  std::string error;
  if (!redis.running() || !ParseRedisUrl(redis.Url(), url, error)) {
    state.SkipWithError("no redis-server");
    return;
  }
  constexpr int kNodes = 3;
  std::vector<std::unique_ptr<RedisDirectory>> nodes;
  std::vector<NodeReport> reports(kNodes);
  for (int n = 0; n < kNodes; ++n) {
    const std::string address = "10.0.0." + std::to_string(n + 1) + ":5055";
    nodes.push_back(std::make_unique<RedisDirectory>(url, address, [](RedisDirectory::LogLevel, const std::string&) {}));
    NodeReport& r = reports[static_cast<std::size_t>(n)];
    r.node = FleetNode{address, kProtocolVersion, static_cast<std::uint64_t>(rooms) * 8, 4000,
                       static_cast<std::uint64_t>(rooms), 4096, true};
    FleetLobby lobby;
    lobby.version = kVersion;
    for (int i = 0; i < rooms; ++i) {
      RoomListEntry e;
      e.name = "room-" + std::to_string(n) + "-" + std::to_string(i);
      e.props = {{"Map", engine::Value("Arena")}, {"Mode", engine::Value(2)}};
      e.players = 8;
      e.maxPlayers = 12;
      lobby.rooms.push_back(std::move(e));
    }
    r.lobbies.push_back(std::move(lobby));
    nodes.back()->Report(r);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // registered, views read once
  for (auto _ : state) {
    const double cpuStart = ProcessCpuSeconds();
    const auto start = SteadyClock::now();
    int tick = 0;
    while (SteadyClock::now() - start < std::chrono::seconds(3)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!churn) continue;
      ++tick;
      for (int n = 0; n < kNodes; ++n) {
        NodeReport& r = reports[static_cast<std::size_t>(n)];
        r.lobbies[0].rooms[static_cast<std::size_t>(tick % rooms)].players =
            static_cast<std::uint8_t>(1 + tick % 12);
        nodes[static_cast<std::size_t>(n)]->Report(r);
      }
    }
    const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    state.SetIterationTime(wall);
    state.counters["core_share_per_node_pct"] = 100.0 * cpu / wall / kNodes;
  }
  for (auto& n : nodes) {
    if (!n->connected()) state.SkipWithError("a directory lost Redis");
  }
}
BENCHMARK(BM_DirectoryTraffic)
    ->ArgNames({"rooms", "churn"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace hf::net

BENCHMARK_MAIN();
