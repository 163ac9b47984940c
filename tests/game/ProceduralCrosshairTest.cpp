// The procedural crosshair: the ring built from the segment template, its spread per shot
// and per frame within its limits, the segments' angles, and the hidden stand-in that a
// scene without a ring gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Screen.h"
#include "game/GameTypes.h"
#include "game/hud/CrosshairController.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

constexpr float kFrame = 0.02f;

class RingApp : public CanvasApp {
 protected:
  RingApp() : CanvasApp("ring") {}
  CrosshairController& ring() {
    engine::AppScope scope(app);
    return *CrosshairController::Instance();
  }
  void Configure(int segments, float min, float max, float speed) {
    engine::AppScope scope(app);
    ring().SegmentCount = segments;
    ring().MinSpread = min;
    ring().MaxSpread = max;
    ring().SpreadSpeed = speed;
    ring().Rebuild();
  }
  // Each segment's distance from the centre.
  std::vector<float> Distances() {
    std::vector<float> out;
    for (auto& s : ring().Segments)
      out.push_back(engine::math::Length(s->transform().localPosition()));
    return out;
  }
  // The segments' turns in degrees, sorted, in [0, 360).
  std::vector<float> Angles() {
    std::vector<float> out;
    for (auto& s : ring().Segments) {
      out.push_back(
          engine::math::Repeat(std::round(s->transform().eulerAngles().z * 100) / 100, 360));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(RingApp, CanvasRingIsBuiltFromTheSegmentTemplate) {
  EXPECT_EQ(ErrorLines(app), "");
  EXPECT_EQ(ring().gameObject().name(), "ProceduralCrosshair");
  ASSERT_EQ(ring().Segments.size(), static_cast<std::size_t>(ring().SegmentCount));
  ASSERT_TRUE(ring().crosshairTransform());
  EXPECT_EQ(ring().crosshairTransform()->transform().childCount(), ring().Segments.size());
  for (auto& s : ring().Segments) {
    EXPECT_EQ(s->GetComponent<engine::Image>()->color, ring().CrosshairColor);
  }
  EXPECT_FLOAT_EQ(ring().CurrentSpread, ring().MinSpread);
}

TEST_F(RingApp, ShotOpensByFrameTimeAndEveryFrameClosesWithinTheLimits) {
  Configure(4, 10, 40, 100);
  engine::AppScope scope(app);
  ring().Spread(3);  // the last frame lasted 0.02 s
  EXPECT_FLOAT_EQ(ring().CurrentSpread, 16);
  for (float expected : {14.0f, 12.0f, 10.0f, 10.0f, 10.0f}) {
    app.Tick(kFrame);
    EXPECT_NEAR(ring().CurrentSpread, expected, 1e-4);
  }
  for (float d : Distances()) EXPECT_NEAR(d, 10, 0.01);

  for (int i = 0; i < 50; ++i) ring().Spread(3);  // many shots in one frame
  EXPECT_FLOAT_EQ(ring().CurrentSpread, 40);
  for (float d : Distances()) EXPECT_NEAR(d, 40, 0.01);
  ring().Spread(-1000);
  EXPECT_FLOAT_EQ(ring().CurrentSpread, 10);
}

TEST_F(RingApp, SegmentsStandEvenlyAroundTheRing) {
  Configure(4, 10, 40, 100);
  EXPECT_EQ(Angles(), (std::vector<float>{0, 90, 180, 270}));
  // Each segment sits on its own outward axis, on a grid of a tenth.
  std::vector<std::pair<float, float>> spots;
  for (auto& s : ring().Segments) {
    engine::Vector3 p = s->transform().localPosition();
    spots.emplace_back(std::round(p.x), std::round(p.y));
    EXPECT_EQ(p.z, 0);
  }
  std::sort(spots.begin(), spots.end());
  EXPECT_EQ(spots, (std::vector<std::pair<float, float>>{{-10, 0}, {0, -10}, {0, 10}, {10, 0}}));

  Configure(7, 10, 40, 100);
  ASSERT_EQ(ring().Segments.size(), 7u);
  EXPECT_EQ(ring().crosshairTransform()->transform().childCount(), 7u);  // the old four are gone
  std::vector<float> a = Angles();
  for (std::size_t i = 1; i < a.size(); ++i) EXPECT_NEAR(a[i] - a[i - 1], 360.0f / 7, 0.02);
}

// Where an object is on the screen, in pixels from the lower-left corner: its place on the
// canvas (whose middle is the middle of the screen) times the canvas's scale.
engine::Vector2 OnScreen(engine::App& app, engine::GameObject& canvas, engine::Transform& t) {
  engine::Vector3 local = t.position() - canvas.transform().position();
  float scale = canvas.GetComponent<engine::Canvas>()->scaleFactor();
  return engine::ScreenSize(app) * 0.5f + engine::Vector2(local.x, local.y) * scale;
}

TEST_F(RingApp, TheRingFollowsThePointerWhereverTheScreenPutsIt) {
  engine::AppScope scope(app);
  engine::GameObject* canvas = &ring().transform().root().gameObject();
  ASSERT_NE(canvas->GetComponent<engine::Canvas>(), nullptr);
  engine::GameObject* middle = ring().middleTexture();
  ASSERT_NE(middle, nullptr);
  ring().followMouse(true);
  struct Case {
    engine::Vector2 screen, pointer;
  };
  for (Case c : {Case{{1920, 1080}, {300.456f, 200}}, Case{{1280, 720}, {1000, 80.5f}},
                 Case{{800, 600}, {12, 590}}}) {
    engine::SetScreenSize(app, c.screen);
    app.input().SetPointerPosition(c.pointer);
    app.Tick(kFrame);
    engine::Vector2 ringAt = OnScreen(app, *canvas, ring().crosshairTransform()->transform());
    EXPECT_NEAR(ringAt.x, c.pointer.x, 0.02f) << c.screen.x;
    EXPECT_NEAR(ringAt.y, c.pointer.y, 0.02f) << c.screen.x;
    engine::Vector2 middleAt = OnScreen(app, *canvas, middle->transform());
    EXPECT_NEAR(middleAt.x, c.pointer.x, 0.02f) << c.screen.x;
    EXPECT_NEAR(middleAt.y, c.pointer.y, 0.02f) << c.screen.x;
  }
  // Off again, the ring goes back to the middle and stays there.
  ring().followMouse(false);
  app.input().SetPointerPosition({5, 5});
  app.Tick(kFrame);
  engine::Vector2 ringAt = OnScreen(app, *canvas, ring().crosshairTransform()->transform());
  EXPECT_NEAR(ringAt.x, 400, 0.02f);
  EXPECT_NEAR(ringAt.y, 300, 0.02f);
}

TEST_F(RingApp, TheSystemPointerIsShownOnlyWhenTheRingSaysSo) {
  engine::AppScope scope(app);
  for (bool show : {false, true}) {
    app.input().SetCursorVisible(!show);
    ring().showCursor = show;
    ring().Start();
    EXPECT_EQ(app.input().cursorVisible(), show);
  }
}

TEST_F(RingApp, SceneWithoutRingGetsAHiddenStandIn) {
  engine::App bare(testing_support::QuietConfig("bare", GameRegistry(), HF_ASSETS_DIR));
  engine::AppScope scope(bare);
  CrosshairController* first = CrosshairController::Instance();
  ASSERT_NE(first, nullptr);
  first->Spread(3);
  bare.Tick(kFrame);
  EXPECT_EQ(CrosshairController::Instance(), first);
  EXPECT_TRUE(first->Segments.empty());
  EXPECT_EQ(ErrorLines(bare), "");
}

}  // namespace
}  // namespace hf::testing
