// The desktop client's frame in a 30-player match, in its parts: the game's frame of the
// watching App, the HUD drawn from the widget models (ImGui draw lists, no GPU), and the
// scene drawn with OpenGL (needs a display: run under Xvfb for Mesa's software GL; the
// benchmark says so and skips without one).
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <iostream>
#include <memory>

#include "client/HudRenderer.h"
#include "client/OffscreenImGui.h"
#include "client/SceneRenderer.h"
#include "client/Window.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/effects/BloomEffect.h"
#include "engine/settings/SettingsStore.h"
#include "engine/ui/Screen.h"
#include "game/GameTypes.h"
#include "net/sim/SimHarness.h"
#include "physics/PhysicsSetup.h"
#include "services/AdvertService.h"
#include "services/DeviceInfo.h"
#include "sim/DefaultFlow.h"

namespace {

constexpr int kPlayers = 30;
constexpr float kWidth = 1280, kHeight = 720;

// A room of 30 phones a few seconds into its match, built once.
hf::net::SimHarness& Match() {
  static std::unique_ptr<hf::net::SimHarness> sim = [] {
    hf::net::SimOptions o;
    o.clients = kPlayers;
    o.registry = hf::GameRegistry();
    o.setupApp = [](hf::engine::App& app, int) {
      hf::physics::InstallPhysics(app);
      app.settings().SetString("PlayerName", app.label());
      hf::services::InstallDeviceInfo(app, app.label());
      hf::services::InstallAdvertService(app);
    };
    auto s = std::make_unique<hf::net::SimHarness>(std::move(o));
    for (int i = 0; i < s->size(); ++i) {
      hf::engine::AppScope scope(s->app(i));
      s->app(i).LoadSceneNow("Lobby");
      hf::engine::SetScreenSize(s->app(i), {kWidth, kHeight});
    }
    hf::sim::DefaultFlow flow(*s, {"", "", "", kPlayers}, std::cerr);
    for (int f = 0; f < 50 * 40; ++f) {
      s->Step();
      flow.Update();
    }
    return s;
  }();
  return *sim;
}

void BM_ClientGameFrame(benchmark::State& state) {
  hf::net::SimHarness& sim = Match();
  for (auto _ : state) sim.app(0).Tick(0.02f);
  state.counters["objects"] = static_cast<double>(sim.app(0).AllObjects().size());
}
BENCHMARK(BM_ClientGameFrame)->Unit(benchmark::kMicrosecond);

void BM_ClientHudFrame(benchmark::State& state) {
  hf::engine::App& app = Match().app(0);
  hf::client::OffscreenImGui imgui(kWidth, kHeight);
  hf::client::HudRenderer hud;
  for (auto _ : state) {
    ImGui::NewFrame();
    hud.Draw(app, kWidth, kHeight, true);
    ImGui::Render();
  }
  state.counters["texts"] = static_cast<double>(hud.texts().size());
}
BENCHMARK(BM_ClientHudFrame)->Unit(benchmark::kMicrosecond);

// Argument: the camera's bloom off (0) or on (1), the view and the HUD drawn as the
// client draws them, every frame waited for, so that the two compare whole frames.
void BM_ClientSceneFrame(benchmark::State& state) {
  hf::engine::App& app = Match().app(0);
  hf::engine::GameObject* camera = app.FindWithTag("MainCamera");
  auto* bloom = camera ? camera->GetComponent<hf::engine::BloomEffect>() : nullptr;
  if (!bloom) {
    state.SkipWithError("the watching phone has no camera with a bloom effect");
    for (auto _ : state) {
    }
    return;
  }
  bloom->SetEnabled(state.range(0) != 0);
  std::unique_ptr<hf::client::Window> window;
  std::unique_ptr<hf::client::SceneRenderer> scene;
  try {
    window = std::make_unique<hf::client::Window>("bench", static_cast<int>(kWidth),
                                                  static_cast<int>(kHeight), false, false);
    scene = std::make_unique<hf::client::SceneRenderer>();
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("no OpenGL display (run under Xvfb): ") + e.what()).c_str());
    for (auto _ : state) {
    }
    return;
  }
  hf::client::HudRenderer hud;
  for (auto _ : state) {
    scene->Draw(app, static_cast<int>(kWidth), static_cast<int>(kHeight));
    window->BeginFrame();
    hud.Draw(app, kWidth, kHeight, false);
    window->Render();
    glFinish();
    window->Present();
  }
  state.counters["shapes"] = scene->shapesDrawn();
  state.counters["bloom"] = scene->bloomDrawn() ? 1 : 0;
  bloom->SetEnabled(false);
}
BENCHMARK(BM_ClientSceneFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
