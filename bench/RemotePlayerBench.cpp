// Remote players: the traffic of one player in a 10-player room where everyone moves,
// looks around and holds fire, as payload over the loopback and as it crosses the wire
// over ENet; how far the remote copies are from where their owners really are; and the
// cost of one remote copy's frame (body sync, look, position).
#include <benchmark/benchmark.h>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "BenchRoom.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/GameTypes.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/V_LookSync.h"
#include "net/client/RoomClient.h"
#include "net/codec/ValueWire.h"
#include "net/codec/WireWriter.h"
#include "net/sim/SimHarness.h"
#include "net/view/NetworkTransformSync.h"
#include "physics/PhysicsSetup.h"

namespace {

using hf::engine::Vector3;

using Room = hf::bench::BenchRoom;

// Every player walks in a slow circle, sweeps its look left and right and up and down,
// and holds fire, for a second and then the measured seconds.
void RunMovingRoom(Room& room, int players, double seconds,
                   const std::function<void()>& startMeasuring,
                   const std::function<void()>& everyFrame = {}) {
  for (int i = 0; i < players; ++i) {
    hf::engine::Input& in = room.sim->app(i).input();
    in.SetAxis("Joystick Vertical", 1);
    in.SetAxis("Joystick VerticalRaw", 1);
    in.SetButton("Fire", true);
  }
  auto steer = [&](double t) {
    for (int i = 0; i < players; ++i) {
      hf::engine::Input& in = room.sim->app(i).input();
      float h = static_cast<float>(std::sin(t * 0.7 + i));
      in.SetAxis("Joystick Horizontal", h);
      in.SetAxis("Joystick HorizontalRaw", h);
      // Holding fire hands the look to the fire pad; whichever pad is on takes the drag.
      const hf::engine::Vector2 drag{static_cast<float>(6 * std::sin(t * 1.3 + i)),
                                     static_cast<float>(3 * std::cos(t * 0.9 + i))};
      in.DragTouchPad("Touchpad", drag);
      in.DragTouchPad("FireTouchpad", drag);
    }
  };
  double t = 0;
  for (; t < 1; t += 0.02) {
    steer(t);
    room.sim->RunFor(0.02);
  }
  startMeasuring();
  for (double end = t + seconds; t < end; t += 0.02) {
    steer(t);
    room.sim->RunFor(0.02);
    if (everyFrame) everyFrame();
  }
}

// One client's traffic per second between two snapshots of its transport's figures.
struct Traffic {
  hf::net::TransportStats before, after;
  double seconds;
  double Per(std::uint64_t hf::net::TransportStats::*field) const {
    return static_cast<double>(after.*field - before.*field) / seconds;
  }
};

// A guest's (player 2) and the master's (player 1) traffic over `seconds` of the moving room.
struct RoomTraffic {
  Traffic guest, master;
};

RoomTraffic MeasureMovingRoom(Room& room, int players, double seconds) {
  RoomTraffic t{{{}, {}, seconds}, {{}, {}, seconds}};
  RunMovingRoom(room, players, seconds, [&] {
    t.guest.before = room.sim->client(1).transportStats();
    t.master.before = room.sim->client(0).transportStats();
  });
  t.guest.after = room.sim->client(1).transportStats();
  t.master.after = room.sim->client(0).transportStats();
  return t;
}

// Over the loopback transport on the virtual clock: payload and packets each way of a
// guest (player 2) and of the master (player 1, which also streams the scene's objects),
// and what each observed component of a player's view adds to one stream write.
void BM_RemotePlayerTraffic10(benchmark::State& state) {
  constexpr int kPlayers = 10;
  constexpr double kSeconds = 10;
  for (auto _ : state) {
    Room room(kPlayers);
    if (!room.ok) {
      state.SkipWithError("the room did not fill");
      return;
    }
    const auto [guest, master] = MeasureMovingRoom(room, kPlayers, kSeconds);
    using S = hf::net::TransportStats;
    state.counters["up_payload_B_per_s"] = guest.Per(&S::bytesSent);
    state.counters["up_packets_per_s"] = guest.Per(&S::packetsSent);
    state.counters["down_payload_B_per_s"] = guest.Per(&S::bytesReceived);
    state.counters["down_packets_per_s"] = guest.Per(&S::packetsReceived);
    state.counters["master_up_payload_B_per_s"] = master.Per(&S::bytesSent);
    hf::engine::GameObject* self = room.Self(1);
    if (!self) {
      state.SkipWithError("player 2 has no player object");
      return;
    }
    hf::engine::AppScope scope(room.sim->app(1));
    auto* view = self->GetComponent<hf::net::NetworkView>();
    hf::net::MessageInfo info;
    std::size_t total = 0;
    std::size_t index = 0;
    for (hf::net::StreamObserver* o : view->observers()) {
      hf::engine::ValueArray values;
      hf::net::SerializeStream s(values);
      o->OnSerializeNetworkView(s, info);
      std::vector<std::uint8_t> bytes;
      hf::net::WireWriter w(bytes);
      hf::net::WriteArray(w, values, hf::net::Packing::Stream);
      std::string key =
          index < view->observed.size() ? view->observed[index] : std::to_string(index);
      state.counters["write_B_" + key] = static_cast<double>(bytes.size());
      total += bytes.size();
      ++index;
    }
    state.counters["write_B_all"] = static_cast<double>(total);
  }
}
BENCHMARK(BM_RemotePlayerTraffic10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// How far each remote copy is from its owner at the moment it shows it: after every frame,
// every App's copy of every other player against that player on its own App (all Apps
// have run the same frame of the virtual clock), the body's position in centimetres and
// the camera's turn in degrees. Six players moving, looking and firing; each link delays
// a packet by half the latency (so a stream reaches the others `latency` after it
// leaves), and with loss each packet is lost with that chance and delayed by up to 30 ms
// more.
struct Percentiles {
  std::vector<double> samples;
  double At(double q) {
    if (samples.empty()) return 0;
    auto k = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
    return samples[k];
  }
};

void BM_RemoteCopyError(benchmark::State& state) {
  constexpr int kPlayers = 6;
  constexpr double kSeconds = 20;
  const double latencyMs = static_cast<double>(state.range(0));
  const double loss = static_cast<double>(state.range(1)) / 100;
  for (auto _ : state) {
    hf::net::LinkConditions link{latencyMs / 2, loss > 0 ? 30.0 : 0.0, loss};
    Room room(kPlayers, hf::net::SimTransport::Loopback, link);
    if (!room.ok) {
      state.SkipWithError("the room did not fill");
      return;
    }
    Percentiles position, look;
    auto camera = [](hf::engine::GameObject& player) -> hf::engine::Transform* {
      auto* m = player.GetComponent<hf::PlayerManager>();
      return m && m->playerCamera ? &m->playerCamera->transform() : nullptr;
    };
    bool measuring = false;
    RunMovingRoom(
        room, kPlayers, kSeconds, [&] { measuring = true; },
        [&] {
          if (!measuring) return;
          for (int i = 0; i < kPlayers; ++i) {
            hf::engine::GameObject* owner = room.Self(i);
            hf::engine::Transform* ownCamera = owner ? camera(*owner) : nullptr;
            if (!ownCamera) continue;
            for (int j = 0; j < kPlayers; ++j) {
              if (j == i) continue;
              hf::engine::AppScope scope(room.sim->app(j));
              hf::engine::GameObject* copy = room.sim->app(j).Find(owner->name());
              hf::engine::Transform* copyCamera = copy ? camera(*copy) : nullptr;
              if (!copyCamera) continue;
              position.samples.push_back(
                  100.0 * glm::distance(copy->transform().position(), owner->transform().position()));
              const float c = std::fabs(glm::dot(copyCamera->rotation(), ownCamera->rotation()));
              look.samples.push_back(2.0 * std::acos(std::min(1.0f, c)) * 57.29578);
            }
          }
        });
    state.counters["position_cm_p50"] = position.At(0.5);
    state.counters["position_cm_p99"] = position.At(0.99);
    state.counters["look_deg_p50"] = look.At(0.5);
    state.counters["look_deg_p99"] = look.At(0.99);
  }
}
BENCHMARK(BM_RemoteCopyError)
    ->ArgNames({"latency_ms", "loss_pct"})
    ->ArgsProduct({{0, 100, 250}, {0, 5}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same room over ENet on 127.0.0.1 in real time: the datagrams and bytes that really
// cross the wire each way (IPv4, UDP and ENet headers, acknowledgements and pings
// included), for a guest and for the master, at the room's stream rate (10, 20 or 30).
void BM_RemotePlayerWire10(benchmark::State& state) {
  constexpr int kPlayers = 10;
  constexpr double kSeconds = 10;
  const auto rate = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    Room room(kPlayers, hf::net::SimTransport::Enet, {}, rate);
    if (!room.ok) {
      state.SkipWithError("the room did not fill");
      return;
    }
    const auto [guest, master] = MeasureMovingRoom(room, kPlayers, kSeconds);
    using S = hf::net::TransportStats;
    state.counters["up_wire_B_per_s"] = guest.Per(&S::wireBytesSent);
    state.counters["up_datagrams_per_s"] = guest.Per(&S::datagramsSent);
    state.counters["up_payload_B_per_s"] = guest.Per(&S::bytesSent);
    state.counters["down_wire_B_per_s"] = guest.Per(&S::wireBytesReceived);
    state.counters["down_datagrams_per_s"] = guest.Per(&S::datagramsReceived);
    state.counters["master_up_wire_B_per_s"] = master.Per(&S::wireBytesSent);
    state.counters["master_up_datagrams_per_s"] = master.Per(&S::datagramsSent);
    state.counters["master_up_payload_B_per_s"] = master.Per(&S::bytesSent);
    state.counters["down_payload_B_per_s"] = guest.Per(&S::bytesReceived);
  }
}
BENCHMARK(BM_RemotePlayerWire10)
    ->ArgName("stream_rate")
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One remote copy's own frame work: the body sync's animator values and look update (with
// a spine to aim), the pitch smoothing and bend, and the position interpolation, with a
// stream read every fifth frame as at 10 streams a second and 50 frames.
void BM_RemoteCopyFrame(benchmark::State& state) {
  Room room(2);
  if (!room.ok) {
    state.SkipWithError("no room");
    return;
  }
  room.sim->RunFor(1);
  hf::engine::App& app = room.sim->app(1);
  hf::engine::AppScope scope(app);
  std::string name = room.Self(0)->name();
  hf::engine::GameObject* copy = app.Find(name);
  if (!copy) {
    state.SkipWithError("no copy");
    return;
  }
  auto* sync = copy->GetComponent<hf::PlayerSync>();
  auto* look = copy->GetComponent<hf::V_LookSync>();
  auto* position = copy->GetComponent<hf::net::NetworkTransformSync>();
  hf::engine::Transform* spine = &app.CreateGameObject("Spine", &copy->transform())->transform();
  spine->SetLocalPosition({0, 0.5f, 0});
  sync->SetSpineBone(spine);
  hf::engine::ValueArray stream = {hf::engine::Value(true),
                                   hf::engine::Value(false),
                                   hf::engine::Value(true),
                                   hf::engine::Value(false),
                                   hf::engine::Value(hf::engine::math::Euler(-10, 40, 0)),
                                   hf::engine::Value(hf::engine::Vector2(0.3f, 1))};
  hf::engine::ValueArray pitch = {hf::engine::Value(-30.0f)};
  hf::net::MessageInfo info;
  const float dt = 0.02f;
  int frame = 0;
  for (auto _ : state) {
    if (++frame % 5 == 0) {
      hf::net::SerializeStream s(stream, nullptr);
      sync->OnSerializeNetworkView(s, info);
      hf::net::SerializeStream p(pitch, nullptr);
      look->OnSerializeNetworkView(p, info);
    }
    sync->UpdateAnimator(dt);
    if (position) position->Update();
    look->Update();
    sync->UpdataPlayerRotation(dt);
    look->LUpdate_VLookAngle();
    benchmark::DoNotOptimize(spine->rotation());
  }
}
BENCHMARK(BM_RemoteCopyFrame)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
