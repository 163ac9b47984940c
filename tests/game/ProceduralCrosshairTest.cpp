// The procedural crosshair: the ring built from the segment template, its spread per shot
// and per frame within its limits, the segments' angles, and the hidden stand-in that a
// scene without a ring gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Image.h"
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
