// The cost of the local view and footsteps per frame: the look, the bob, the look-lag
// sway, the kick return and a running shot shake of a rig like the player template's,
// and the paced footsteps of every player copy.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "game/GameTypes.h"
#include "game/movement/CameraShaker.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/PlayerFootSteeps.h"
#include "game/movement/SmoothCamera.h"
#include "game/movement/StabilizeKickback.h"
#include "game/movement/WalkSway.h"
#include "game/netsync/PlayerSync.h"

namespace hf {
namespace {

engine::AppConfig Quiet() {
  engine::AppConfig c;
  c.echoLog = false;
  c.registry = GameRegistry();
  return c;
}

// Player, camera, tilt, shake, bob and sway objects, each with its component.
struct Rig {
  FPSController* controller;
  CameraShaker* shaker;
};

Rig AddRig(engine::App& app, int i) {
  engine::GameObject* player = app.CreateGameObject("Player" + std::to_string(i));
  auto* controller = player->AddComponent<FPSController>();
  controller->SetEnabled(false);  // its fields stand for a walking player
  controller->moveDirection = {6, 0, 0};
  controller->grounded = true;
  engine::GameObject* camera = app.CreateGameObject("PlayerCamera", &player->transform());
  auto* look = player->AddComponent<MouseLookCustom>();
  look->cameraTransform = &camera->transform();
  engine::GameObject* tilt = app.CreateGameObject("FallEffect", &camera->transform());
  tilt->AddComponent<StabilizeKickback>()->myTransform = &tilt->transform();
  engine::GameObject* shake = app.CreateGameObject("CameraShake", &tilt->transform());
  auto* shaker = shake->AddComponent<CameraShaker>();
  engine::GameObject* bob = app.CreateGameObject("WalkSway", &shake->transform());
  bob->AddComponent<WalkSway>()->player_controller = controller;
  app.CreateGameObject("SmoothCamera", &bob->transform())->AddComponent<SmoothCamera>();
  return {controller, shaker};
}

void BM_ViewFrame(benchmark::State& state) {
  engine::App app(Quiet());
  engine::AppScope scope(app);
  std::vector<Rig> rigs;
  for (int i = 0; i < state.range(0); ++i) rigs.push_back(AddRig(app, i));
  app.input().SetAxis("Touch X", 0.7f);
  app.input().SetAxis("Touch Y", -0.3f);
  int frame = 0;
  for (auto _ : state) {
    // A shot every ten frames keeps the shakes running.
    if (++frame % 10 == 0) {
      for (Rig& r : rigs) r.shaker->Shake(0.25f, 0.03f, false);
    }
    app.Tick(1.0f / 60);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["players"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ViewFrame)->Arg(1)->Arg(30);

void BM_PacedFootstepsFrame(benchmark::State& state) {
  engine::App app(Quiet());
  engine::AppScope scope(app);
  for (int i = 0; i < state.range(0); ++i) {
    engine::GameObject* player = app.CreateGameObject("Player" + std::to_string(i));
    player->SetActive(false);
    auto* controller = player->AddComponent<FPSController>();
    controller->SetEnabled(false);
    controller->moveDirection = {6, 0, 0};
    controller->grounded = true;
    player->AddComponent<PlayerSync>();
    auto* steps = player->AddComponent<PlayerFootSteeps>();
    steps->audioSource = player->AddComponent<engine::AudioSource>();
    steps->intervalData = {{"Walk", MoveState::Walk, 0.45f, 1},
                           {"Crouch", MoveState::Crouch, 0.75f, 1}};
    player->SetActive(true);
  }
  for (auto _ : state) app.Tick(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PacedFootstepsFrame)->Arg(30);

}  // namespace
}  // namespace hf

BENCHMARK_MAIN();
