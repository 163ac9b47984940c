// What moving costs: whole frames of an App whose map holds 30 local players walking,
// jumping and sliding down the steep chute, and one player's movement frame on its own.
#include <benchmark/benchmark.h>

#include <vector>

#include "GameBenchApp.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/movement/FPSController.h"
#include "game/movement/UseLadder.h"
#include "physics/CharacterController.h"
#include "physics/PhysicsSetup.h"

namespace {

using hf::engine::Vector3;

constexpr float kFrame = 0.02f;

// The Warehouse map with `count` players built as the player template builds the moving
// parts: capsule, controller, ladder climber, camera holder and tilt transform.
struct Map {
  hf::engine::App app{hf::bench::GameBenchConfig()};
  std::vector<hf::FPSController*> players;
  std::vector<Vector3> homes;
  std::vector<float> yaws;

  explicit Map(int count) {
    hf::physics::InstallPhysics(app);
    hf::engine::AppScope scope(app);
    app.LoadSceneNow("Warehouse");
    std::vector<hf::engine::GameObject*> spawns = app.FindGameObjectsWithTag("SpawnPoint");
    for (int i = 0; i < count; ++i) {
      auto* go = app.CreateGameObject("Player" + std::to_string(i));
      auto* cc = go->AddComponent<hf::physics::CharacterController>();
      cc->SetRadius(0.4f);
      auto* camera = app.CreateGameObject("Camera", &go->transform());
      camera->transform().SetLocalPosition({0, 0.7f, 0});
      auto* tilt = app.CreateGameObject("FallEffect", &camera->transform());
      auto* fps = go->AddComponent<hf::FPSController>();
      fps->cameraGO = &camera->transform();
      fps->fallEffect = &tilt->transform();
      go->AddComponent<hf::UseLadder>();
      // A third of them start on the steep chute and slide; the others walk in from
      // their spawn points towards the middle.
      Vector3 home =
          i % 3 == 0 ? Vector3(5.3f + 0.01f * i, 2.6f, -8.2f + 0.12f * i)
                     : spawns[static_cast<std::size_t>(i) % spawns.size()]->transform().position();
      float yaw =
          i % 3 == 0
              ? 270
              : spawns[static_cast<std::size_t>(i) % spawns.size()]->transform().eulerAngles().y;
      go->transform().SetPosition(home);
      go->transform().SetRotation(hf::engine::math::Euler(0, yaw, 0));
      players.push_back(fps);
      homes.push_back(home);
      yaws.push_back(yaw);
    }
    app.input().SetAxis("Joystick Vertical", 1);
    app.input().SetAxis("Joystick Horizontal", 0.3f);
    app.Tick(kFrame);
  }

  void SendHome(std::size_t i) {
    hf::engine::Transform& t = players[i]->transform();
    t.SetParent(nullptr);
    t.SetPosition(homes[i]);
    t.SetRotation(hf::engine::math::Euler(0, yaws[i], 0));
    players[i]->moveDirection = Vector3(0);
    players[i]->falling = false;
  }

  // A jump every 2 s, and every 3 s everybody goes back to where they started, so the
  // mix of walking, jumping and sliding stays the same however long the run.
  void Drive(long frame) {
    app.input().SetButton("Jump", frame % 100 < 5);
    if (frame % 150 == 0) {
      hf::engine::AppScope scope(app);
      for (std::size_t i = 0; i < players.size(); ++i) SendHome(i);
    }
  }
};

void BM_FramesOf30PlayersMoving(benchmark::State& state) {
  Map map(30);
  long frame = 0;
  double sliding = 0, airborne = 0;
  for (auto _ : state) {
    map.Drive(++frame);
    map.app.Tick(kFrame);
    for (hf::FPSController* p : map.players) {
      sliding += p->sliding && p->IsGrounded() ? 1 : 0;
      airborne += p->IsGrounded() ? 0 : 1;
    }
  }
  double playerFrames = static_cast<double>(state.iterations()) * 30;
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
  state.counters["player_frames_per_s"] =
      benchmark::Counter(playerFrames, benchmark::Counter::kIsRate);
  // The mix that was measured: shares of player frames spent sliding and in the air.
  state.counters["sliding_share"] = sliding / playerFrames;
  state.counters["airborne_share"] = airborne / playerFrames;
}
BENCHMARK(BM_FramesOf30PlayersMoving)->Unit(benchmark::kMicrosecond);

// One player's own movement frame: the controller's update (ground ray, input, posture,
// the capsule's move) and its after-update step, without the rest of the App's frame.
void BM_OnePlayerMovementFrame(benchmark::State& state) {
  Map map(1);
  hf::FPSController* fps = map.players[0];
  hf::engine::AppScope scope(map.app);
  map.SendHome(0);
  map.app.Tick(kFrame);
  long frame = 0;
  for (auto _ : state) {
    if (++frame % 100 == 0) map.SendHome(0);
    fps->Update();
    fps->LateUpdate();
  }
}
BENCHMARK(BM_OnePlayerMovementFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
