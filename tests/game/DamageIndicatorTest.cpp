// The damage arrow on the game's canvas: where it points for hits from each side of the
// local player's view, the fade cycle that carries it, and a fader without an image.
#include <gtest/gtest.h>

#include <cmath>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "game/GameTypes.h"
#include "game/hud/DamageIndicator.h"
#include "game/player/PlayerManager.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

constexpr float kFrame = 0.02f;

class DamageIndicatorApp : public ::testing::Test {
 protected:
  DamageIndicatorApp() : app(testing_support::QuietConfig("arrow", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    app.Instantiate("GameCanvas");
    player = app.CreateGameObject("Me")->AddComponent<PlayerManager>();
    player->transform().SetPosition({3, 1, -2});
    app.Tick(kFrame);
    indicator().playerManager = player;  // the registry lookup needs a room
  }
  DamageIndicator& indicator() {
    engine::AppScope scope(app);
    return *DamageIndicator::Instance();
  }
  engine::Vector3 Arrow() { return indicator().indicatorRT->transform().localPosition(); }
  float Alpha() { return indicator().indicatorFader.m_Image->color.a; }
  void Run(float seconds) {
    engine::AppScope scope(app);
    for (float t = 0; t < seconds - 1e-4f; t += kFrame) app.Tick(kFrame);
  }

  engine::App app;
  PlayerManager* player = nullptr;
};

TEST_F(DamageIndicatorApp, ArrowPointsAtTheHitRelativeToTheView) {
  struct Case {
    const char* what;
    float yaw;                 // where the player looks
    engine::Vector3 offset;    // the hit, from the player
    engine::Vector2 expected;  // the arrow on the circle of 128
  } cases[] = {
      {"ahead", 0, {0, 0, 5}, {0, 128}},
      {"behind", 0, {0, 0, -5}, {0, -128}},
      {"right", 0, {5, 0, 0}, {128, 0}},
      {"left", 0, {-5, 0, 0}, {-128, 0}},
      {"above and ahead: height does not count", 0, {0, 9, 2}, {0, 128}},
      {"ahead after turning right", 90, {5, 0, 0}, {0, 128}},
      {"behind after turning right", 90, {-5, 0, 0}, {0, -128}},
      {"to the left after turning right", 90, {0, 0, 5}, {-128, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::AppScope scope(app);
    player->transform().SetEulerAngles({0, c.yaw, 0});
    indicator().ShowDamageIndicator(player->transform().position() + c.offset);
    app.Tick(kFrame);
    EXPECT_NEAR(Arrow().x, c.expected.x, 0.01);
    EXPECT_NEAR(Arrow().y, c.expected.y, 0.01);
  }
}

TEST_F(DamageIndicatorApp, ArrowFollowsTheTurnWhileVisibleThenFadesAndStops) {
  engine::AppScope scope(app);
  indicator().ShowDamageIndicator(player->transform().position() + engine::Vector3(0, 0, 5));
  Run(0.2f);
  EXPECT_TRUE(indicator().indicatorFader.Fading);
  EXPECT_FLOAT_EQ(Alpha(), 1);  // in at once, held for half a second
  player->transform().SetEulerAngles({0, 180, 0});
  app.Tick(kFrame);
  EXPECT_NEAR(Arrow().y, -128, 0.01);
  Run(0.5f);
  EXPECT_LT(Alpha(), 1);  // fading out, slowly
  EXPECT_GT(Alpha(), 0.9f);
  Run(30);
  EXPECT_FALSE(indicator().indicatorFader.Fading);
  EXPECT_EQ(Alpha(), 0);
  // Once faded the arrow no longer moves with the view.
  player->transform().SetEulerAngles({0, 0, 0});
  app.Tick(kFrame);
  EXPECT_NEAR(Arrow().y, -128, 0.01);
  EXPECT_EQ(ErrorLines(app), "");
}

TEST_F(DamageIndicatorApp, NewHitRestartsFromTheCurrentAlpha) {
  engine::AppScope scope(app);
  indicator().ShowDamageIndicator({0, 0, 0});
  Run(3);
  const float faded = Alpha();
  ASSERT_LT(faded, 1);
  ASSERT_GT(faded, 0);
  indicator().ShowDamageIndicator({0, 0, 0});
  EXPECT_TRUE(indicator().indicatorFader.Fading);
  Run(0.2f);
  EXPECT_FLOAT_EQ(Alpha(), 1);
}

TEST_F(DamageIndicatorApp, FaderWithoutImageLogsAndNeverPoints) {
  engine::AppScope scope(app);
  indicator().indicatorFader.m_Image = nullptr;
  const engine::Vector3 before = Arrow();
  indicator().ShowDamageIndicator(player->transform().position() + engine::Vector3(5, 0, 0));
  Run(0.1f);
  EXPECT_EQ(ErrorLines(app), "[ImageFader] - The image to fade is not assigned!\n");
  EXPECT_FALSE(indicator().indicatorFader.Fading);
  EXPECT_EQ(Arrow(), before);
}

}  // namespace
}  // namespace hf::testing
