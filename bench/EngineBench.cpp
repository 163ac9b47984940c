// Engine hot paths: one frame of a populated scene, routines started and resumed, and a
// UI layout pass.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/math/MathUtil.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf::engine {
namespace {

AppConfig Quiet() {
  AppConfig c;
  c.echoLog = false;  // benchmarks measure the engine, not the console
  return c;
}

// Typical per-frame work of a game component: read the clock, move a transform a little.
class Mover : public Component {
 public:
  float speed = 1;
  void Update() override {
    Transform& t = transform();
    t.SetLocalPosition(t.localPosition() + Vector3(0, 0, speed * app().clock().deltaTime()));
  }
};

// Reads its parent chain's world placement after the frame's moves, like a camera helper.
class Follower : public Component {
 public:
  Vector3 seen{0};
  void LateUpdate() override { seen = transform().position(); }
};

// Physics-step work: an accumulator.
class Stepper : public Component {
 public:
  float total = 0;
  void FixedUpdate() override { total += app().clock().fixedDeltaTime(); }
};

// A component with no per-frame work at all (most data holders are like this).
class Passive : public Component {
 public:
  int value = 0;
};

void BM_FrameOf1000ObjectsWith10Components(benchmark::State& state) {
  App app(Quiet());
  for (int i = 0; i < 1000; ++i) {
    GameObject* root = app.CreateGameObject("o" + std::to_string(i));
    GameObject* child = app.CreateGameObject("c", &root->transform());
    root->AddComponent<Mover>();
    root->AddComponent<Stepper>();
    child->AddComponent<Follower>();
    child->AddComponent<Mover>()->speed = 0.5f;
    for (int k = 0; k < 6; ++k) root->AddComponent<Passive>();
  }
  app.Tick(0.0f);  // Start everything
  for (auto _ : state) app.Tick(1.0f / 60);
  state.counters["components"] = 10000;
}
BENCHMARK(BM_FrameOf1000ObjectsWith10Components)->Unit(benchmark::kMicrosecond);

class Waiter : public Component {
 public:
  Routine WaitFrames(int frames) {
    for (int i = 0; i < frames; ++i) co_await NextFrame();
  }
  Routine WaitSeconds(float seconds) { co_await Wait(seconds); }
};

// Starts 10,000 routines that wait one frame twice, then runs the frames that end them.
void BM_Start10000RoutinesAndResumeThem(benchmark::State& state) {
  App app(Quiet());
  std::vector<Waiter*> owners;
  for (int i = 0; i < 100; ++i) owners.push_back(app.CreateGameObject("w")->AddComponent<Waiter>());
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i) owners[i % 100]->StartCoroutine(owners[i % 100]->WaitFrames(2));
    app.Tick(1.0f / 60);
    app.Tick(1.0f / 60);
    app.Tick(1.0f / 60);
    if (app.routines().count() != 0) state.SkipWithError("routines left running");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Start10000RoutinesAndResumeThem)->Unit(benchmark::kMillisecond);

// 10,000 timed waits pending while frames pass: the cost of checking who is due.
void BM_Frame10000PendingWaits(benchmark::State& state) {
  App app(Quiet());
  auto* w = app.CreateGameObject("w")->AddComponent<Waiter>();
  for (int i = 0; i < 10000; ++i) w->StartCoroutine(w->WaitSeconds(1e6f));
  for (auto _ : state) app.Tick(1.0f / 60);
}
BENCHMARK(BM_Frame10000PendingWaits)->Unit(benchmark::kMicrosecond);

void BM_EulerRoundTrip(benchmark::State& state) {
  Vector3 e{10, 20, 30};
  for (auto _ : state) {
    e = math::EulerAngles(math::Euler(e));
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_EulerRoundTrip);

}  // namespace
}  // namespace hf::engine

namespace hf::engine {
namespace {

// A layout group of a HUD list lays out after every frame: one pass over its rows.
void BM_VerticalLayoutOf30Rows(benchmark::State& state) {
  App app(Quiet());
  GameObject* canvas = app.CreateGameObject("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<RectTransform>();
  GameObject* list = app.CreateGameObject("List", &canvas->transform());
  list->AddComponent<RectTransform>()->SetSizeDelta({600, 400});
  auto* group = list->AddComponent<VerticalLayoutGroup>();
  group->spacing = 4;
  group->fitHeight = true;
  for (int i = 0; i < 30; ++i) {
    GameObject* row = app.CreateGameObject("Row", &list->transform());
    row->AddComponent<RectTransform>()->SetSizeDelta({600, 40});
  }
  for (auto _ : state) {
    group->SetLayout();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_VerticalLayoutOf30Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hf::engine

BENCHMARK_MAIN();
