// The HUD crosshair on the game's own canvas: the shot kick and its rate limit, the aim
// and crouch targets, static looks, changing the look, and the hit marker's restart.
#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/ui/FadeGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/hud/Crosshair.h"

namespace hf::testing {
namespace {

constexpr float kFrame = 0.02f;

class CrosshairApp : public CanvasApp {
 protected:
  CrosshairApp() : CanvasApp("cross") {}
  Crosshair& cross() {
    engine::AppScope scope(app);
    return *Crosshair::Instance();
  }
  float Size() { return cross().RootContent->sizeDelta().x; }
};

TEST_F(CrosshairApp, CanvasCarriesLooksAndHitMarker) {
  EXPECT_EQ(ErrorLines(app), "");
  {
    engine::AppScope scope(app);
    ASSERT_NE(Crosshair::Instance(), nullptr);
  }
  ASSERT_EQ(cross().Crosshairs.size(), 2u);
  EXPECT_FALSE(cross().Crosshairs[0]->isStatic);
  EXPECT_TRUE(cross().Crosshairs[1]->isStatic);
  ASSERT_TRUE(cross().RootContent && cross().HitMarkerRoot && cross().CrossAlpha &&
              cross().m_HitAlpha);
  EXPECT_EQ(cross().InitSizeDelta, engine::Vector2(50, 50));
  EXPECT_EQ(cross().m_HitAlpha->alpha, 0);  // the marker starts hidden
  // The look keeps its colours in the tint, so it shows as before over a white base.
  CrosshairInfo& look = *cross().Crosshairs[0];
  ASSERT_EQ(look.m_Graphics.size(), 4u);
  EXPECT_EQ(look.m_Graphics[0]->color, (engine::Color{1, 1, 1, 1}));
  EXPECT_EQ(look.m_Graphics[0]->drawnColor(), look.defaultsColors[0]);
}

TEST_F(CrosshairApp, ShotKicksAtMostOncePerRate) {
  struct Case {
    const char* what;
    bool crouch;
    float kick;
  } cases[] = {{"standing", false, 75}, {"crouching", true, 67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::AppScope scope(app);
    cross().OnCrouch(c.crouch);
    Run(1);  // past any earlier kick's limit
    cross().OnFire();
    EXPECT_FLOAT_EQ(Size(), c.kick);
    app.Tick(0.05f);
    const float eased = Size();
    EXPECT_LT(eased, c.kick);
    cross().OnFire();  // 0.05 s after the kick: ignored
    EXPECT_FLOAT_EQ(Size(), eased);
    app.Tick(0.06f);
    cross().OnFire();  // 0.11 s after: a new kick
    EXPECT_FLOAT_EQ(Size(), c.kick);
  }
}

TEST_F(CrosshairApp, AimAndCrouchEaseToTheirTargetAndFadeOut) {
  engine::AppScope scope(app);
  cross().OnAim(true);
  cross().OnCrouch(true);
  Run(3);
  EXPECT_NEAR(Size(), 27, 0.01);
  EXPECT_NEAR(cross().CrossAlpha->alpha, 0, 0.01);
  cross().OnLocalDeath();
  EXPECT_FALSE(cross().isAim);
  EXPECT_FALSE(cross().isCrouch);
  Run(3);
  EXPECT_NEAR(Size(), 50, 0.01);
  EXPECT_NEAR(cross().CrossAlpha->alpha, 1, 0.01);
}

TEST_F(CrosshairApp, StaticLookStaysInert) {
  engine::AppScope scope(app);
  cross().RootContent->SetSizeDelta({61, 61});
  cross().Change(1);
  EXPECT_EQ(cross().currentCross, 1);
  EXPECT_FALSE(cross().Crosshairs[0]->gameObject().activeSelf());
  EXPECT_TRUE(cross().Crosshairs[1]->gameObject().activeSelf());
  EXPECT_FLOAT_EQ(Size(), 50);  // Reset to the look's normal size
  cross().CrossAlpha->alpha = 0.5f;
  cross().OnFire();
  cross().OnAim(true);
  cross().OnCrouch(true);
  Run(1);
  EXPECT_FLOAT_EQ(Size(), 50);
  EXPECT_FLOAT_EQ(cross().CrossAlpha->alpha, 0.5f);
  EXPECT_FALSE(cross().isAim);
  EXPECT_FALSE(cross().isCrouch);

  cross().Change(0);
  cross().OnFire();
  EXPECT_FLOAT_EQ(Size(), 75);
}

TEST_F(CrosshairApp, ChangePastTheLastLookWarnsAndChangesNothing) {
  engine::AppScope scope(app);
  for (int id : {2, 7}) {
    SCOPED_TRACE(id);
    const std::size_t before = app.log().lines().size();
    cross().Change(id);
    ASSERT_EQ(app.log().lines().size(), before + 1);
    EXPECT_EQ(app.log().lines().back().level, engine::LogLevel::Warning);
    EXPECT_EQ(app.log().lines().back().text, "the id is more bigger that cross hair list length!");
    EXPECT_EQ(cross().currentCross, 0);
    EXPECT_TRUE(cross().Crosshairs[0]->gameObject().activeSelf());
    EXPECT_FALSE(cross().Crosshairs[1]->gameObject().activeSelf());
  }
  cross().OnFire();
  EXPECT_FLOAT_EQ(Size(), 75);
}

TEST_F(CrosshairApp, HitMarkerGrowsFadesAndRestarts) {
  engine::AppScope scope(app);
  engine::FadeGroup& alpha = *cross().m_HitAlpha;
  engine::RectTransform& marker = *cross().HitMarkerRoot;
  cross().OnHit();
  EXPECT_FLOAT_EQ(alpha.alpha, 1);
  EXPECT_EQ(marker.sizeDelta(), cross().defaultHitSize);
  Run(0.5f);
  const float midAlpha = alpha.alpha;
  EXPECT_LT(midAlpha, 1);
  EXPECT_LT(marker.sizeDelta().x, cross().defaultHitSize.x);  // toward 25 from 40
  EXPECT_GT(marker.sizeDelta().x, cross().IncreaseAmount);

  cross().OnHit();  // restarts from the default size at full opacity
  EXPECT_FLOAT_EQ(alpha.alpha, 1);
  EXPECT_EQ(marker.sizeDelta(), cross().defaultHitSize);
  EXPECT_FLOAT_EQ(cross().hitDuration, kFrame / cross().Duration);
  Run(0.5f);
  EXPECT_NEAR(alpha.alpha, midAlpha, 1e-4);  // the same course as the first time
  Run(1);
  EXPECT_LT(alpha.alpha, 0.05f);
  EXPECT_GE(cross().hitDuration, 1);
  EXPECT_EQ(ErrorLines(app), "");
}

}  // namespace
}  // namespace hf::testing
