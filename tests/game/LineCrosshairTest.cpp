// The self-driven line crosshair: lines built evenly around the centre, opening while the
// primary pointer button is held and closing after it, and its centre placed over the
// object ahead of the muzzle or over the point `offset` ahead of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/GameTypes.h"
#include "game/hud/uGUICrosshair.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsSetup.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

// Builds a crosshair by hand in an App with physics and checks its line layout, its spread and
// where its centre lands on the screen. The fixture sets the crosshair's fields before the first
// tick, which creates the lines from them. Later ticks read the held button and move the spread by
// speed times this frame length: 50 opens by 1 per frame and 100 closes by 2.
constexpr float kFrame = 0.02f;

class LineCrosshairApp : public ::testing::Test {
 protected:
  LineCrosshairApp() : app(testing_support::QuietConfig("lines", GameRegistry(), HF_ASSETS_DIR)) {
    // Physics goes in before any object exists, as the crosshair's mask and the box collider of
    // the last test rely on it.
    physics::InstallPhysics(app);
    engine::AppScope scope(app);
    engine::GameObject* root = app.CreateGameObject("Lines");
    root->AddComponent<engine::Canvas>();
    root->AddComponent<engine::RectTransform>();
    engine::GameObject* pivot = app.CreateGameObject("Pivot", &root->transform());
    engine::GameObject* container = app.CreateGameObject("Container", &root->transform());
    cross = root->AddComponent<uGUICrosshair>();
    cross->pivot = pivot->AddComponent<engine::RectTransform>();
    pivot->AddComponent<engine::Image>();
    container->AddComponent<engine::RectTransform>();
    cross->container = &container->transform();
    cross->lineTemplate = app.resources().LoadTemplate("CrosshairSegment");
    cross->textureCount = 4;
    cross->minSpread = 10;
    cross->maxSpread = 30;
    cross->spreadSpeed = 50;
    cross->contractionSpeed = 100;
    cross->color = {1, 0, 0, 1};
    cross->size = 2;
    camera = app.CreateGameObject("Camera");
    // The projection test needs a main camera. It stays at the origin, so the expected screen
    // positions follow from world coordinates alone.
    camera->SetTag("MainCamera");
    muzzle = app.CreateGameObject("Muzzle");
    cross->muzzle = &muzzle->transform();
    cross->offset = 10;
    cross->mask = physics::LayerMask::Layer(0);
    app.Tick(kFrame);
  }
  // The local position of a line is its offset from the centre, so its length is the current
  // spread.
  std::vector<float> Distances() {
    std::vector<float> out;
    for (auto& l : cross->lines)
      out.push_back(engine::math::Length(l->transform().localPosition()));
    return out;
  }
  engine::Vector3 Centre() { return cross->pivot->transform().position(); }

  engine::App app;
  uGUICrosshair* cross = nullptr;
  engine::GameObject* camera = nullptr;
  engine::GameObject* muzzle = nullptr;
};

TEST_F(LineCrosshairApp, BuildsEvenlyColouredLinesAndScalesTheCanvas) {
  EXPECT_EQ(ErrorLines(app), "");
  ASSERT_EQ(cross->lines.size(), 4u);
  std::vector<float> angles;
  for (auto& l : cross->lines) {
    // Rounding and then wrapping brings equal directions to one number: 359.99 becomes 360 and
    // then 0, and -90 becomes 270. With four lines the step is 360 / 4 = 90 degrees.
    angles.push_back(engine::math::Repeat(std::round(l->transform().eulerAngles().z), 360));
    EXPECT_EQ(l->GetComponent<engine::Image>()->color, cross->color);
  }
  std::sort(angles.begin(), angles.end());
  EXPECT_EQ(angles, (std::vector<float>{0, 90, 180, 270}));
  for (float d : Distances()) EXPECT_NEAR(d, 10, 0.01);
  EXPECT_FLOAT_EQ(cross->GetComponent<engine::Canvas>()->scaleFactor(), 2);
  EXPECT_FALSE(cross->pivot->GetComponent<engine::Image>()->enabled());  // no centre image
}

TEST_F(LineCrosshairApp, OpensWhileTheButtonIsHeldAndClosesAfterWithinItsLimits) {
  engine::AppScope scope(app);
  app.input().SetKey(engine::KeyCode::Mouse0, true);
  app.Tick(kFrame);
  // One frame from the minimum: 10 + 50 * 0.02 = 11.
  EXPECT_NEAR(cross->spread, 11, 1e-4);
  // Without a limit the spread would reach 111 here; it has to stop at 30.
  for (int i = 0; i < 100; ++i) app.Tick(kFrame);
  EXPECT_FLOAT_EQ(cross->spread, 30);
  for (float d : Distances()) EXPECT_NEAR(d, 30, 0.01);
  app.input().SetKey(engine::KeyCode::Mouse0, false);
  app.Tick(kFrame);
  // One frame after release: 30 - 100 * 0.02 = 28. The twenty frames that follow would take it to
  // -12, but it stops at the minimum of 10.
  EXPECT_NEAR(cross->spread, 28, 1e-4);
  for (int i = 0; i < 20; ++i) app.Tick(kFrame);
  EXPECT_FLOAT_EQ(cross->spread, 10);
}

TEST_F(LineCrosshairApp, CentreGoesOverTheTargetOrThePointAheadOfTheMuzzle) {
  engine::AppScope scope(app);
  cross->forwardObject = true;
  cross->focusOnTarget = true;
  muzzle->transform().SetPosition({2, 0, 0});
  app.Tick(kFrame);
  // Nothing ahead: the point 10 ahead of the muzzle, 2 right of the view's axis.
  const float focal = 540 / std::tan(30 * 3.14159265f / 180);
  EXPECT_NEAR(Centre().x, 960 + 2.0f / 10 * focal, 0.1);
  EXPECT_NEAR(Centre().y, 540, 0.1);

  engine::GameObject* box = app.CreateGameObject("Box");
  // The box is three high around y 1, so it reaches from -0.5 to 2.5 and the muzzle's line at y 0
  // meets it. Its own position is off that line on purpose: the hit point would give a height of
  // 540, the object's position about 727.
  box->transform().SetPosition({2, 1, 5});
  box->AddComponent<physics::BoxCollider>()->SetSize({1, 3, 1});
  app.Tick(kFrame);
  app.Tick(kFrame);
  // The object's own position, not the point of the hit.
  EXPECT_NEAR(Centre().x, 960 + 2.0f / 5 * focal, 0.1);
  EXPECT_NEAR(Centre().y, 540 + 1.0f / 5 * focal, 0.1);
}

}  // namespace
}  // namespace hf::testing
