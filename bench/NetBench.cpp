// Room network: what one server core relays, how long a remote call takes from one
// client to another over UDP on 127.0.0.1, the traffic of one player in a full room, and
// how many streaming clients one server core holds over UDP. A dropped link:
// how soon a resumed player streams again.
#include <benchmark/benchmark.h>

#include <enet/enet.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/TypeRegistry.h"
#include "net/EnetResumeRig.h"  // tests/net
#include "net/NetTypes.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/sim/SimHarness.h"
#include "net/server/ServeLoop.h"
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

// `rooms` rooms of N client Apps, each App owning one BenchPlayer, driven by hand: the
// bench decides when clients poll and when the server runs. Clients are numbered room
// after room; client r * N is the creator of room r.
class RelayRig {
 public:
  enum class Wire { Loopback, Enet };

  // serverThread: 0 none (the bench runs the passes), 1 a thread spinning on passes,
  // 2 a thread running the server program's own loop.
  RelayRig(Wire wire, int clients, double sendRate, int serverThread = 0, int rooms = 1)
      : wire_(wire), perRoom_(clients) {
    std::string error;
    if (wire == Wire::Loopback) {
      loopback_ = std::make_unique<LoopbackNetwork>(virtual_);
      serverTransport_ = loopback_->Listen(kSimServerAddress);
    } else {
      serverTransport_ = ListenEnet("127.0.0.1", 0, static_cast<std::size_t>(clients * rooms + 8), error, &port_);
    }
    if (!serverTransport_) throw std::runtime_error("no server transport: " + error);
    // The bench measures the relay, not the guard: its call rates are far above what the
    // server's call budget lets a player send, which would refuse most of them.
    ServerLimits limits;
    limits.rpcsPerSecond = limits.rpcBurst = 1e12;
    server_ = std::make_unique<RoomServer>(*serverTransport_, time(), limits);
    server_->SetLogSink([](ServerLogLevel, const std::string&) {});

    for (int i = 0; i < clients * rooms; ++i) {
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
    if (serverThread == 1) {
      thread_ = std::thread([this] {
        while (!stop_.load(std::memory_order_relaxed)) server_->Service();
      });
    } else if (serverThread == 2) {
      thread_ = std::thread([this] { ServeUntilStopped(*server_, *serverTransport_, stop_); });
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
  // Client i's copy of the object of client j of its room (j counted within the room).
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
      for (int j = 0; j < perRoom_; ++j) {
        if (i % perRoom_ != j) n += copies_[i][j]->hits;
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
    options.maxPlayers = static_cast<std::uint8_t>(perRoom_);
    auto roomName = [](int i, int perRoom) { return "Bench" + std::to_string(i / perRoom); };
    for (int i = 0; i < size(); i += perRoom_) clients_[i]->CreateRoom(roomName(i, perRoom_), options);
    Frames([&] {
      for (int i = 0; i < size(); i += perRoom_) {
        if (!clients_[i]->InRoom()) return false;
      }
      return true;
    }, "create");
    for (int i = 0; i < size(); ++i) {
      if (i % perRoom_ != 0) clients_[i]->JoinRoom(roomName(i, perRoom_));
    }
    Frames([&] {
      return std::all_of(clients_.begin(), clients_.end(), [&](auto* c) {
        return c->InRoom() && static_cast<int>(c->PlayerList().size()) == perRoom_;
      });
    }, "join");
    std::vector<std::int32_t> ids;
    for (auto* c : clients_) {
      engine::GameObject* o = c->Instantiate(kTemplate, {}, engine::IdentityRotation());
      if (!o) throw std::runtime_error("cannot instantiate the bench player");
      own_.push_back(o->GetComponent<NetworkView>());
      ids.push_back(own_.back()->viewId);
    }
    auto firstOfRoom = [&](int i) { return i - i % perRoom_; };
    Frames([&] {
      for (int i = 0; i < size(); ++i) {
        for (int j = 0; j < perRoom_; ++j) {
          if (!clients_[i]->FindView(ids[firstOfRoom(i) + j])) return false;
        }
      }
      return true;
    }, "instantiate");
    copies_.resize(clients_.size());
    for (int i = 0; i < size(); ++i) {
      for (int j = 0; j < perRoom_; ++j) {
        copies_[i].push_back(clients_[i]->FindView(ids[firstOfRoom(i) + j])->GetComponent<BenchTarget>());
      }
    }
  }

  Wire wire_;
  int perRoom_;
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
// rooms' packets and sends the relayed messages (timed, manual time); then the clients
// take delivery (untimed). Args: clients per room, calls per client, rooms.
// Counters: messages the server relayed per second of its own time, and the mean
// messages per pass.
void RelayThroughput(benchmark::State& state, RelayRig::Wire wire) {
  const int perRoom = static_cast<int>(state.range(0));
  const int calls = static_cast<int>(state.range(1));
  const int rooms = static_cast<int>(state.range(2));
  const int clients = perRoom * rooms;
  std::unique_ptr<RelayRig> rig;
  try {
    rig = std::make_unique<RelayRig>(wire, perRoom, kEveryPoll, 0, rooms);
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
  const std::int64_t expected = callsMade * (perRoom - 1);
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
// thread; or runs the server program's own loop on its thread, and then each call
// follows an idle gap of 0-3 ms (random, fixed seed) in which the server has gone to
// wait. Args: send rate (reliable flushes per second; 1e9 flushes on every poll),
// server thread (0 none, 1 spinning, 2 the program's loop). Counters: median, 99th
// percentile and worst sample.
void BM_RelayLatency_Enet(benchmark::State& state) {
  const double sendRate = static_cast<double>(state.range(0));
  const int serverThread = static_cast<int>(state.range(1));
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
    if (serverThread == 0) rig->ServicePass();
    rig->Poll(1);
  };
  std::int32_t seq = 0;
  for (auto _ : state) {
    ++seq;
    if (serverThread == 2) {
      state.PauseTiming();
      const auto until = SteadyClock::now() + std::chrono::microseconds(static_cast<int>(3000 * phase(rng)));
      while (SteadyClock::now() < until) poll();
      state.ResumeTiming();
    }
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
        state.SkipWithError(("a remote call did not arrive: " + std::to_string(seq)).c_str());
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

// --- server capacity -----------------------------------------------------------------

// CPU time of one thread so far, split into user and kernel time, from
// /proc/self/task/<tid>/stat (clock ticks).
struct ThreadCpu {
  double user = 0, kernel = 0;
};
ThreadCpu ReadThreadCpu(pid_t tid) {
  ThreadCpu out;
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return out;
  // Fields after the command name (which may hold spaces) start behind the last ')'.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  std::vector<std::string> f;
  while (rest >> field) f.push_back(field);
  if (f.size() < 13) return out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  out.user = std::stod(f[11]) / tick;  // utime is field 14 of the line, 12 after the name
  out.kernel = std::stod(f[12]) / tick;
  return out;
}

// Many UDP clients on a few sockets (ENet lets one host hold thousands of connections,
// as the server's per-address limit expects), each in a room of ten and streaming one
// view at 10 Hz, the way a player's pawn does. They read and drop what they are sent.
class StreamLoad {
 public:
  StreamLoad(std::uint16_t port, int clients, int threads) {
    const int per = (clients + threads - 1) / threads;
    for (int t = 0; t < threads; ++t) {
      const int first = t * per, count = std::min(per, clients - first);
      if (count <= 0) break;
      threads_.emplace_back([this, port, first, count] { Run(port, first, count); });
    }
  }
  ~StreamLoad() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  int joined() const { return joined_.load(); }
  int connected() const { return connected_.load(); }
  void StartStreaming() { streaming_ = true; }
  std::int64_t streamsSent() const { return sent_.load(); }
  std::int64_t streamsReceived() const { return received_.load(); }

 private:
  struct Client {
    ENetPeer* peer = nullptr;
    int index = 0;
    std::int32_t actor = 0;
    bool helloSent = false;
  };

  void Run(std::uint16_t port, int first, int count) {
    ENetHost* host = enet_host_create(nullptr, static_cast<std::size_t>(count), 2, 0, 0);
    if (!host) return;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    std::vector<Client> clients(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) clients[static_cast<std::size_t>(i)].index = first + i;
    // Connections open in small batches, as players arrive, not all in one burst.
    std::size_t opened = 0;
    auto nextOpen = SteadyClock::now();
    const auto period = std::chrono::milliseconds(100);
    auto next = SteadyClock::now();
    std::size_t cursor = 0;
    double owed = 0;
    auto last = SteadyClock::now();
    std::vector<std::pair<Client*, bool>> retry;  // and whether to create
    auto retryAt = SteadyClock::now();
    while (!stop_) {
      if (opened < clients.size() && SteadyClock::now() >= nextOpen) {
        for (int k = 0; k < 20 && opened < clients.size(); ++k, ++opened) {
          clients[opened].peer = enet_host_connect(host, &address, 2, 0);
          if (clients[opened].peer) clients[opened].peer->data = &clients[opened];
        }
        nextOpen = SteadyClock::now() + std::chrono::milliseconds(10);
      }
      if (!retry.empty() && SteadyClock::now() >= retryAt) {
        for (auto [c, create] : retry) {
          PacketBuilder b;
          Enter(*c, b, create);
          Send(c->peer, b.bytes(), true);
        }
        retry.clear();
        retryAt = SteadyClock::now() + std::chrono::milliseconds(50);
      }
      ENetEvent ev;
      while (enet_host_service(host, &ev, 1) > 0) {
        auto* c = static_cast<Client*>(ev.peer->data);
        if (ev.type == ENET_EVENT_TYPE_CONNECT && c && !c->helloSent) {
          c->helloSent = true;
          PacketBuilder b;
          b.Add(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "L" + std::to_string(c->index)});
          ++connected_;
          Enter(*c, b, c->index % 10 == 0);
          Send(c->peer, b.bytes(), true);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          if (c && c->actor == 0) {
            std::span<const std::uint8_t> data(ev.packet->data, ev.packet->dataLength);
            ForEachMessage(data, 1 << 16, [&](std::uint8_t op, WireReader& body) {
              // A join that overtook its room's creation creates the room instead; a
              // create that lost the race joins.
              if (op == static_cast<std::uint8_t>(Op::JoinFailed)) {
                JoinFailedMsg f;
                if (ReadBody(body, f, DecodeContext{})) retry.emplace_back(c, !f.wasCreate);
                return;
              }
              if (op != static_cast<std::uint8_t>(Op::RoomJoined)) return;
              RoomJoinedMsg m;
              if (ReadBody(body, m, DecodeContext{})) {
                c->actor = m.localActor;
                ++joined_;
              }
            });
          } else if (ev.channelID == 1) {
            ++received_;
          }
          enet_packet_destroy(ev.packet);
        }
      }
      if (!streaming_) {
        last = SteadyClock::now();
        continue;
      }
      // Each client streams once a period, spread evenly across it.
      const auto now = SteadyClock::now();
      if (now < next) continue;
      owed += static_cast<double>(clients.size()) * std::chrono::duration<double>(now - last) / period;
      last = now;
      const auto due = static_cast<std::size_t>(owed);
      owed -= static_cast<double>(due);
      for (std::size_t k = 0; k < due; ++k, cursor = (cursor + 1) % clients.size()) {
        Client& c = clients[cursor];
        if (c.actor == 0 || !c.peer) continue;
        PacketBuilder b;
        SerializeMsg m{{ViewStream{c.actor * kViewsPerActor + 1,
                                   {Value(engine::Vector3(1, 2, 3)), Value(true), Value(engine::IdentityRotation()),
                                    Value(engine::Vector2(0.5f, 0.25f))}}}};
        // Ids go out counted from the sender's first view; without the sender they would
        // go out whole and the server would refuse them as another actor's.
        m.actor = c.actor;
        b.Add(Op::Serialize, m);
        Send(c.peer, b.bytes(), false);
        ++sent_;
      }
      next = now + period / 100;
    }
    for (auto& c : clients) {
      if (c.peer) enet_peer_disconnect_now(c.peer, 0);
    }
    enet_host_destroy(host);
  }

  static void Enter(const Client& c, PacketBuilder& b, bool create) {
    const std::string room = "room" + std::to_string(c.index / 10);
    if (create) {
      CreateRoomMsg m;
      m.name = room;
      m.maxPlayers = 10;
      b.Add(Op::CreateRoom, m);
    } else {
      b.Add(Op::JoinRoom, JoinRoomMsg{room, {}});
    }
  }

  static void Send(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, bool reliable) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, reliable ? 0 : 1, p) < 0) enet_packet_destroy(p);
  }

  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false}, streaming_{false};
  std::atomic<int> joined_{0}, connected_{0};
  std::atomic<std::int64_t> sent_{0}, received_{0};
};

// Clients one server core holds over UDP: `clients` players in rooms of ten, streaming
// at 10 Hz, against a server thread running the same loop as hordefall-server. Each
// iteration is one second of that load. Counters: the server thread's share of a core
// (user + kernel), the kernel's part of it, the clients a whole core would hold at this
// rate (clients / share; it only holds while the share is below 1), the streams
// relayed a second, and the datagrams the kernel dropped on the server's socket.
void BM_ServerCapacity_Enet(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  std::string error;
  std::uint16_t port = 0;
  ServerLimits limits;
  limits.maxPeers = kMaxServerPeers;
  limits.maxPeersPerAddress = kMaxServerPeers;  // the load comes from one address
  // Thousands of connections opened at once from four sockets take a while to say Hello.
  limits.handshakeTimeoutUs = 60'000'000;
  std::unique_ptr<Transport> transport = ListenEnet("127.0.0.1", 0, kEnetMaxPeers, error, &port);
  if (!transport) {
    state.SkipWithError(("no server transport: " + error).c_str());
    return;
  }
  SteadyTimeSource clock;
  RoomServer server(*transport, clock, limits);
  server.SetLogSink([](ServerLogLevel, const std::string&) {});
  std::atomic<bool> stop{false};
  std::atomic<pid_t> tid{0};
  std::thread serverThread([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    while (!stop.load(std::memory_order_relaxed)) {
      const std::uint64_t before = transport->stats().packetsReceived;
      server.Service();
      if (transport->stats().packetsReceived == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  {
    StreamLoad load(port, clients, std::max(4, clients / 400));
    const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
    while (load.joined() < clients && SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (load.joined() < clients) {
      state.SkipWithError(("only " + std::to_string(load.connected()) + " clients connected and " +
                           std::to_string(load.joined()) + " got into their rooms; " + server.StatusLine())
                              .c_str());
    } else {
      load.StartStreaming();
      std::this_thread::sleep_for(std::chrono::seconds(1));  // into the steady state
      const ThreadCpu cpu0 = ReadThreadCpu(tid);
      const auto t0 = SteadyClock::now();
      const std::uint64_t relayed0 = server.stats().messagesSent;
      const std::uint64_t drops0 = transport->stats().kernelDrops;
      const std::uint64_t held0 = server.stats().streamsThrottled;
      for (auto _ : state) std::this_thread::sleep_for(std::chrono::seconds(1));
      const double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
      const ThreadCpu cpu1 = ReadThreadCpu(tid);
      const double busy = (cpu1.user - cpu0.user) + (cpu1.kernel - cpu0.kernel);
      const double share = busy / wall;
      state.counters["core_share"] = share;
      state.counters["kernel_part"] = busy > 0 ? (cpu1.kernel - cpu0.kernel) / busy : 0;
      state.counters["clients_per_core"] = share > 0 ? clients / share : 0;
      state.counters["relayed_per_s"] = static_cast<double>(server.stats().messagesSent - relayed0) / wall;
      state.counters["peers"] = static_cast<double>(server.peerCount());
      // Datagrams the kernel dropped on the server's socket because its buffer was full.
      state.counters["kernel_drops"] = static_cast<double>(transport->stats().kernelDrops - drops0);
      // Streams not relayed because their sender was past its share of a receiver.
      state.counters["streams_held_per_s"] = static_cast<double>(server.stats().streamsThrottled - held0) / wall;
      state.counters["rcvbuf_kib"] = static_cast<double>(transport->stats().receiveBufferBytes / 1024);
    }
  }
  stop = true;
  serverThread.join();
}

// A session resumed over UDP on 127.0.0.1: a player's link goes silent, stays down for
// 0.3 s, and comes back. Each iteration times one resume, from link-up (its first
// connection on the mended link; the wait of the resume's backoff before it is not
// counted) to the first stream of the resumed player that the other player receives:
// the handshake, the resume's round trip and the next stream tick. Counters: median, 99th
// percentile and worst, in milliseconds.
void BM_ResumeToFirstStream_Enet(benchmark::State& state) {
  testing::EnetResumeRig rig(BenchRegistry(), HF_BENCH_ASSETS_DIR, "BenchPlayer", 20'000);
  std::vector<double> samples, resumed;
  SteadyClock::time_point linkUp;
  rig.onConnect = [&] { linkUp = SteadyClock::now(); };
  for (auto _ : state) {
    rig.Cut();
    if (!rig.RunUntil([&] { return rig.cut().IsResuming(); }, 5)) {
      state.SkipWithError("the cut was not noticed");
      return;
    }
    rig.RunUntil([] { return false; }, 0.3);
    rig.Mend();
    if (!rig.RunUntil([&] { return !rig.cut().IsResuming(); }, 5)) {
      state.SkipWithError("the session did not resume");
      return;
    }
    resumed.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - linkUp).count());
    std::uint64_t seen = rig.stay().stats().streamPacketsReceived;
    if (!rig.RunUntil([&] { return rig.stay().stats().streamPacketsReceived > seen; }, 5)) {
      state.SkipWithError("no stream after the resume");
      return;
    }
    samples.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - linkUp).count());
  }
  auto at = [](std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
  };
  state.counters["p50_ms"] = at(samples, 0.50);
  state.counters["p99_ms"] = at(samples, 0.99);
  state.counters["max_ms"] = at(samples, 1.0);
  // Of that, until the slot was back (the handshake and the resume's round trip).
  state.counters["resumed_p99_ms"] = at(resumed, 0.99);
}

// Fixed iteration counts: each run builds its room again, which over ENet costs far
// more than the passes measured.
BENCHMARK(BM_RelayThroughput_Loopback)
    ->ArgNames({"clients", "calls", "rooms"})
    ->Args({10, 1, 1})
    ->Args({10, 10, 1})
    ->Args({32, 4, 1})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
// A busy server: 100 rooms of ten, everyone calling once a pass.
BENCHMARK(BM_RelayThroughput_Loopback)
    ->ArgNames({"clients", "calls", "rooms"})
    ->Args({10, 1, 100})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayThroughput_Enet)
    ->ArgNames({"clients", "calls", "rooms"})
    ->Args({10, 1, 1})
    ->Args({10, 10, 1})
    ->Args({32, 4, 1})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RelayLatency_Enet)
    ->ArgNames({"send_rate", "server_thread"})
    ->Args({1000000000, 0})
    ->Args({1000000000, 1})
    ->Args({1000000000, 2})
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
BENCHMARK(BM_ResumeToFirstStream_Enet)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerTraffic_Loopback10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerCapacity_Enet)
    ->ArgNames({"clients"})
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace hf::net

BENCHMARK_MAIN();
