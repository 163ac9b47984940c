// Room network: what one server core relays, how long a remote call takes from one
// client to another over UDP on 127.0.0.1, and the traffic of one player in a full room.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/TypeRegistry.h"
#include "net/NetTypes.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/sim/SimHarness.h"
#include "net/transport/EnetTransport.h"
#include "net/transport/LoopbackTransport.h"
#include "net/view/NetworkView.h"

namespace hf::net {
namespace {

using engine::Value;
using SteadyClock = std::chrono::steady_clock;

// A player's state as a game streams it: position, grounded, rotation, aim.
class BenchPawn : public engine::Component, public StreamObserver {
 public:
  float x = 0, y = 0, z = 0;
  bool grounded = true;
  engine::Quaternion rotation = engine::IdentityRotation();
  engine::Vector2 aim{0};
  int reads = 0;

  void Update() override {
    // Owners move a little every frame, so no two writes are alike.
    x += 0.01f;
    z -= 0.02f;
    aim.x += 0.001f;
  }
  void OnSerializeNetworkView(SerializeStream& s, const MessageInfo&) override {
    s.Serialize(x);
    s.Serialize(y);
    s.Serialize(z);
    s.Serialize(grounded);
    s.Serialize(rotation);
    s.Serialize(aim);
    if (s.IsReading() && !s.bad()) ++reads;
  }
};

// The target of the remote calls; remembers when the last one arrived.
class BenchTarget : public engine::Component {
 public:
  std::int64_t hits = 0;
  std::int32_t lastSeq = -1;
  SteadyClock::time_point lastAt{};
  void Hit(std::int32_t seq, engine::Vector3) {
    ++hits;
    lastSeq = seq;
    lastAt = SteadyClock::now();
  }
};

std::shared_ptr<const engine::TypeRegistry> BenchRegistry() {
  static std::shared_ptr<const engine::TypeRegistry> registry = [] {
    auto r = std::make_shared<engine::TypeRegistry>();
    engine::RegisterEngineTypes(*r);
    RegisterNetTypes(*r);
    r->AddComponent<BenchPawn>("BenchPawn");
    r->AddComponent<BenchTarget>("BenchTarget").RemoteCall("Hit", &BenchTarget::Hit);
    return r;
  }();
  return registry;
}

constexpr const char* kVersion = "bench";
constexpr const char* kTemplate = "BenchPlayer";
// Flushes the reliable queue on every SendTick: the relay benches measure the network,
// not the client's batching interval.
constexpr double kEveryPoll = 1e9;
// The relay benches want remote calls only; the first write of each stream still goes out.
constexpr double kNoStreams = 1e-3;

// N client Apps in one room, each owning one BenchPlayer, driven by hand: the bench
// decides when clients poll and when the server runs.
class RelayRig {
 public:
  enum class Wire { Loopback, Enet };

  RelayRig(Wire wire, int clients, double sendRate, bool serverThread = false) : wire_(wire) {
    std::string error;
    if (wire == Wire::Loopback) {
      loopback_ = std::make_unique<LoopbackNetwork>(virtual_);
      serverTransport_ = loopback_->Listen(kSimServerAddress);
    } else {
      serverTransport_ = ListenEnet("127.0.0.1", 0, 64, error, &port_);
    }
    if (!serverTransport_) throw std::runtime_error("no server transport: " + error);
    server_ = std::make_unique<RoomServer>(*serverTransport_, time(), ServerLimits{});
    server_->SetLogSink([](ServerLogLevel, const std::string&) {});

    for (int i = 0; i < clients; ++i) {
      engine::AppConfig config;
      config.label = "P" + std::to_string(i + 1);
      config.assetsDir = HF_BENCH_ASSETS_DIR;
      config.registry = BenchRegistry();
      config.echoLog = false;
      apps_.push_back(std::make_unique<engine::App>(config));
      ClientSettings s;
      s.time = &time();
      s.sendRate = sendRate;
      s.serializationRate = kNoStreams;
      if (wire == Wire::Loopback) {
        LoopbackNetwork* net = loopback_.get();
        s.connect = [net](std::string&) { return net->Connect(kSimServerAddress); };
      } else {
        std::uint16_t port = port_;
        s.connect = [port](std::string& e) { return ConnectEnet("127.0.0.1", port, e); };
      }
      clients_.push_back(&InstallRoomClient(*apps_.back(), s));
    }
    Enter();
    if (serverThread) {
      thread_ = std::thread([this] {
        while (!stop_.load(std::memory_order_relaxed)) server_->Service();
      });
    }
  }

  ~RelayRig() {
    // The server keeps answering while the clients close, so each goodbye is
    // acknowledged at once instead of waiting out the transport's close timeout.
    if (!thread_.joinable()) {
      thread_ = std::thread([this] {
        while (!stop_.load(std::memory_order_relaxed)) server_->Service();
      });
    }
    apps_.clear();
    stop_ = true;
    thread_.join();
    server_.reset();
    serverTransport_.reset();
  }

  int size() const { return static_cast<int>(clients_.size()); }
  RoomClient& client(int i) { return *clients_[i]; }
  RoomServer& server() { return *server_; }
  NetworkView& ownView(int i) { return *own_[i]; }
  // Client i's copy of client j's object.
  BenchTarget& targetOf(int i, int j) { return *copies_[i][j]; }
  const TimeSource& time() const {
    return wire_ == Wire::Loopback ? static_cast<const TimeSource&>(virtual_) : steady_;
  }

  // Client i: what has arrived is delivered, what is queued goes out.
  void Poll(int i) {
    clients_[i]->Receive();
    clients_[i]->SendTick();
  }
  // Only without a server thread.
  void ServicePass() { server_->Service(); }

  std::int64_t TotalHits() {
    std::int64_t n = 0;
    for (int i = 0; i < size(); ++i) {
      for (int j = 0; j < size(); ++j) {
        if (i != j) n += copies_[i][j]->hits;
      }
    }
    return n;
  }

 private:
  void Frames(const std::function<bool()>& done, const char* what) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (SteadyClock::now() > deadline) throw std::runtime_error(std::string("timed out: ") + what);
      if (wire_ == Wire::Loopback) virtual_.Advance(1000);
      server_->Service();
      for (auto& app : apps_) app->Tick(0.001f);
      server_->Service();
      if (wire_ == Wire::Enet) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  void Enter() {
    for (auto* c : clients_) c->ConnectUsingSettings(kVersion);
    Frames([&] { return std::all_of(clients_.begin(), clients_.end(), [](auto* c) { return c->InLobby(); }); },
           "lobby");
    RoomOptions options;
    options.maxPlayers = static_cast<std::uint8_t>(size());
    clients_[0]->CreateRoom("Bench", options);
    Frames([&] { return clients_[0]->InRoom(); }, "create");
    for (int i = 1; i < size(); ++i) clients_[i]->JoinRoom("Bench");
    Frames([&] {
      return std::all_of(clients_.begin(), clients_.end(), [&](auto* c) {
        return c->InRoom() && static_cast<int>(c->PlayerList().size()) == size();
      });
    }, "join");
    std::vector<std::int32_t> ids;
    for (auto* c : clients_) {
      engine::GameObject* o = c->Instantiate(kTemplate, {}, engine::IdentityRotation());
      if (!o) throw std::runtime_error("cannot instantiate the bench player");
      own_.push_back(o->GetComponent<NetworkView>());
      ids.push_back(own_.back()->viewId);
    }
    Frames([&] {
      for (auto* c : clients_) {
        for (auto id : ids) {
          if (!c->FindView(id)) return false;
        }
      }
      return true;
    }, "instantiate");
    copies_.resize(clients_.size());
    for (int i = 0; i < size(); ++i) {
      for (int j = 0; j < size(); ++j) {
        copies_[i].push_back(clients_[i]->FindView(ids[j])->GetComponent<BenchTarget>());
      }
    }
  }

  Wire wire_;
  VirtualTimeSource virtual_;
  SteadyTimeSource steady_;
  std::unique_ptr<LoopbackNetwork> loopback_;
  std::unique_ptr<Transport> serverTransport_;
  std::unique_ptr<RoomServer> server_;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<engine::App>> apps_;
  std::vector<RoomClient*> clients_;
  std::vector<NetworkView*> own_;
  std::vector<std::vector<BenchTarget*>> copies_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// Relay throughput of the server alone. Each iteration every client queues `calls`
// remote calls to Others and flushes them (untimed); then one server pass handles the
// room's packets and sends the relayed messages (timed, manual time); then the clients
// take delivery (untimed). Counters: messages the server relayed per second of its own
// time, and the mean messages per pass.
void RelayThroughput(benchmark::State& state, RelayRig::Wire wire) {
  const int clients = static_cast<int>(state.range(0));
  const int calls = static_cast<int>(state.range(1));
  std::unique_ptr<RelayRig> rig;
  try {
    rig = std::make_unique<RelayRig>(wire, clients, kEveryPoll);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const std::uint64_t sentBefore = rig->server().stats().messagesSent;
  const std::int64_t hitsBefore = rig->TotalHits();
  double serverSeconds = 0;
  std::int32_t seq = 0;
  std::int64_t callsMade = 0;
  for (auto _ : state) {
    for (int i = 0; i < clients; ++i) {
      for (int k = 0; k < calls; ++k) {
        rig->ownView(i).RPC("Hit", RpcTarget::Others, {Value(seq++), Value(engine::Vector3(1, 2, 3))});
      }
      rig->client(i).SendTick();
    }
    callsMade += std::int64_t{clients} * calls;
    const auto t0 = SteadyClock::now();
    rig->ServicePass();
    const double dt = std::chrono::duration<double>(SteadyClock::now() - t0).count();
    state.SetIterationTime(dt);
    serverSeconds += dt;
    for (int i = 0; i < clients; ++i) rig->Poll(i);
  }
  const double relayed = static_cast<double>(rig->server().stats().messagesSent - sentBefore);
  // Everything sent must arrive, or the figure would count messages that went nowhere.
  const std::int64_t expected = callsMade * (clients - 1);
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (rig->TotalHits() - hitsBefore < expected && SteadyClock::now() < deadline) {
    rig->ServicePass();
    for (int i = 0; i < clients; ++i) rig->Poll(i);
  }
  if (rig->TotalHits() - hitsBefore != expected) {
    state.SkipWithError("not every remote call reached its receivers");
    return;
  }
  state.counters["msgs_per_s"] = relayed / serverSeconds;
  state.counters["msgs_per_pass"] = relayed / static_cast<double>(state.iterations());
}

void BM_RelayThroughput_Loopback(benchmark::State& state) {
  RelayThroughput(state, RelayRig::Wire::Loopback);
}
void BM_RelayThroughput_Enet(benchmark::State& state) { RelayThroughput(state, RelayRig::Wire::Enet); }

// Latency of one remote call from client A to client B through the server over ENet on
// 127.0.0.1, on the steady clock, one call in flight at a time. The clients poll in a
// tight loop; the server runs in the same loop or, as the real program, spins on its own
// thread. Args: send rate (reliable flushes per second; 1e9 flushes on every poll),
// server thread (0/1). Counters: median, 99th percentile and worst sample.
void BM_RelayLatency_Enet(benchmark::State& state) {
  const double sendRate = static_cast<double>(state.range(0));
  const bool serverThread = state.range(1) != 0;
  std::unique_ptr<RelayRig> rig;
  try {
    rig = std::make_unique<RelayRig>(RelayRig::Wire::Enet, 2, sendRate, serverThread);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  BenchTarget& atB = rig->targetOf(1, 0);
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(state.max_iterations));
  // With a flush interval, calls are made at random moments within it (a fixed seed),
  // not right after the previous flush, so the wait for the flush is sampled fairly.
  const auto interval = std::chrono::duration<double>(sendRate >= kEveryPoll ? 0.0 : 1.0 / sendRate);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> phase(0.0, 1.0);
  auto poll = [&] {
    rig->Poll(0);
    if (!serverThread) rig->ServicePass();
    rig->Poll(1);
  };
  std::int32_t seq = 0;
  for (auto _ : state) {
    ++seq;
    if (interval.count() > 0) {
      state.PauseTiming();
      const auto until = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(interval * phase(rng));
      while (SteadyClock::now() < until) poll();
      state.ResumeTiming();
    }
    const auto sent = SteadyClock::now();
    rig->ownView(0).RPC("Hit", RpcTarget::Others, {Value(seq), Value(engine::Vector3(1, 2, 3))});
    const auto deadline = sent + std::chrono::seconds(5);
    while (atB.lastSeq != seq) {
      poll();
      if (SteadyClock::now() > deadline) {
        state.SkipWithError("a remote call did not arrive");
        return;
      }
    }
    samples.push_back(std::chrono::duration<double, std::micro>(atB.lastAt - sent).count());
  }
  std::sort(samples.begin(), samples.end());
  auto at = [&](double q) {
    return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * static_cast<double>(samples.size())))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = samples.back();
}

// One player's traffic in a 10-player room on the loopback transport (virtual clock):
// every player owns one BenchPlayer whose BenchPawn streams 6 values (3 floats, a bool,
// a quaternion, a 2-vector) at the default rates (serialization 10/s, send 20/s), for 10
// simulated seconds. Counters are per simulated second, from player 1's transport.
void BM_PlayerTraffic_Loopback10(benchmark::State& state) {
  constexpr int kPlayers = 10;
  constexpr double kSeconds = 10;
  for (auto _ : state) {
    SimOptions o;
    o.clients = kPlayers;
    o.registry = BenchRegistry();
    o.assetsDir = HF_BENCH_ASSETS_DIR;
    SimHarness sim(o);
    if (!sim.ConnectAll(kVersion)) {
      state.SkipWithError("clients did not reach the lobby");
      return;
    }
    RoomOptions options;
    options.maxPlayers = kPlayers;
    sim.client(0).CreateRoom("Traffic", options);
    if (!sim.RunUntil([&] { return sim.client(0).InRoom(); }, 5)) {
      state.SkipWithError("no room");
      return;
    }
    for (int i = 1; i < kPlayers; ++i) sim.client(i).JoinRoom("Traffic");
    if (!sim.RunUntil([&] {
          for (int i = 0; i < kPlayers; ++i) {
            if (!sim.client(i).InRoom() || sim.client(i).PlayerList().size() != kPlayers) return false;
          }
          return true;
        }, 5)) {
      state.SkipWithError("not everyone joined");
      return;
    }
    for (int i = 0; i < kPlayers; ++i) sim.client(i).Instantiate(kTemplate, {}, engine::IdentityRotation());
    if (!sim.RunUntil([&] {
          for (int i = 0; i < kPlayers; ++i) {
            if (sim.app(i).FindObjectsOfType<BenchPawn>().size() != kPlayers) return false;
          }
          return true;
        }, 5)) {
      state.SkipWithError("the objects did not reach everyone");
      return;
    }
    sim.RunFor(1);  // past the joins' burst of cached objects and time sync
    const TransportStats before = sim.client(0).transportStats();
    sim.RunFor(kSeconds);
    const TransportStats after = sim.client(0).transportStats();
    int reads = 0;
    for (BenchPawn* p : sim.app(0).FindObjectsOfType<BenchPawn>()) reads += p->reads;
    if (reads == 0) {
      state.SkipWithError("no stream reached player 1");
      return;
    }
    state.counters["bytes_sent_per_s"] = static_cast<double>(after.bytesSent - before.bytesSent) / kSeconds;
    state.counters["bytes_recv_per_s"] =
        static_cast<double>(after.bytesReceived - before.bytesReceived) / kSeconds;
    state.counters["packets_sent_per_s"] =
        static_cast<double>(after.packetsSent - before.packetsSent) / kSeconds;
    state.counters["packets_recv_per_s"] =
        static_cast<double>(after.packetsReceived - before.packetsReceived) / kSeconds;
  }
}

// Fixed iteration counts: each run builds its room again, which over ENet costs far
// more than the passes measured.
BENCHMARK(BM_RelayThroughput_Loopback)
    ->ArgNames({"clients", "calls"})
    ->Args({10, 1})
    ->Args({10, 10})
    ->Args({32, 4})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayThroughput_Enet)
    ->ArgNames({"clients", "calls"})
    ->Args({10, 1})
    ->Args({10, 10})
    ->Args({32, 4})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayLatency_Enet)
    ->ArgNames({"send_rate", "server_thread"})
    ->Args({1000000000, 0})
    ->Args({1000000000, 1})
    ->Iterations(5000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// The same at a 1 ms flush interval, which then dominates.
BENCHMARK(BM_RelayLatency_Enet)
    ->ArgNames({"send_rate", "server_thread"})
    ->Args({1000, 1})
    ->Iterations(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerTraffic_Loopback10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hf::net

BENCHMARK_MAIN();
