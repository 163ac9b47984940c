// The name bar over other players: it faces the active main camera, keeps its own x and
// z, and sits at the stand or crouch offset above its rest height.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <functional>
#include <iterator>

#include "HudFixture.h"
#include "MatchFixture.h"
#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "game/GameTypes.h"
#include "game/hud/StatsBar.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

class StatsBarApp : public ::testing::Test {
 protected:
  StatsBarApp() : app(testing_support::QuietConfig("bar", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    player = app.CreateGameObject("Player2");
    player->transform().SetPosition({4, 0, 6});
    engine::GameObject* o = app.CreateGameObject("StatsBar", &player->transform());
    o->transform().SetLocalPosition({0.3f, 2.2f, -0.1f});
    o->SetActive(false);  // fields first, as the template sets them
    bar = o->AddComponent<StatsBar>();
    bar->yOffsetStand = 0.1f;
    bar->yOffsetCrouch = -0.5f;
    o->SetActive(true);
  }
  engine::GameObject* Camera(const engine::Vector3& at) {
    engine::AppScope scope(app);
    engine::GameObject* cam = app.CreateGameObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition(at);
    return cam;
  }
  void Frame() { app.Tick(0.02f); }
  // How far the bar's forward axis is from pointing at `target`, in cosine (1 = exactly).
  float Facing(const engine::Vector3& target) {
    engine::Vector3 to = glm::normalize(target - bar->transform().position());
    return glm::dot(bar->transform().forward(), to);
  }

  engine::App app;
  engine::GameObject* player = nullptr;
  StatsBar* bar = nullptr;
};

TEST_F(StatsBarApp, StandsAtItsRestHeightPlusTheOffsetOfThePosture) {
  EXPECT_FLOAT_EQ(bar->yPosition, 2.2f);
  EXPECT_FLOAT_EQ(bar->yOffset, 0.1f);
  struct Step {
    bool crouch;
    float y;
  } steps[] = {{false, 2.3f}, {true, 1.7f}, {true, 1.7f}, {false, 2.3f}};
  for (const Step& s : steps) {
    bar->SetState(s.crouch);
    Frame();
    engine::Vector3 p = bar->transform().localPosition();
    EXPECT_FLOAT_EQ(p.y, s.y) << s.crouch;
    EXPECT_FLOAT_EQ(p.x, 0.3f);
    EXPECT_FLOAT_EQ(p.z, -0.1f);
  }
}

TEST_F(StatsBarApp, FacesTheActiveMainCamera) {
  Frame();  // no camera yet: the bar only keeps its height
  EXPECT_FLOAT_EQ(bar->transform().localPosition().y, 2.3f);

  engine::Vector3 first{0, 3, -10};
  engine::GameObject* sceneCamera = Camera(first);
  Frame();
  EXPECT_NEAR(Facing(first), 1.0f, 1e-4f);
  sceneCamera->transform().SetPosition({20, 2, 6});
  Frame();
  EXPECT_NEAR(Facing({20, 2, 6}), 1.0f, 1e-4f);

  // The local player's camera takes over when the scene camera goes off.
  engine::Vector3 second{-8, 1.6f, 14};
  Camera(second);
  sceneCamera->SetActive(false);
  Frame();
  EXPECT_NEAR(Facing(second), 1.0f, 1e-4f);
}

// The bar keeps facing the camera whatever moved: the player carrying it, the player's
// turn, or something else turning the bar itself.
TEST_F(StatsBarApp, FacesTheCameraAgainWhenTheBarMovesOrTurns) {
  const engine::Vector3 cam{0, 3, -10};
  Camera(cam);
  Frame();
  ASSERT_NEAR(Facing(cam), 1.0f, 1e-4f);
  Frame();  // nothing moved
  EXPECT_NEAR(Facing(cam), 1.0f, 1e-4f);
  const std::function<void()> moves[] = {
      [&] { player->transform().SetPosition({-6, 0, 2}); },
      [&] { player->transform().SetRotation(engine::math::Euler(0, 70, 0)); },
      [&] { bar->transform().SetRotation(engine::math::Euler(20, -40, 0)); },
  };
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    moves[i]();
    Frame();
    EXPECT_NEAR(Facing(cam), 1.0f, 1e-4f) << "move " << i;
  }
}

TEST(StatsBarTemplate, EveryPlayerCarriesAWiredNameBar) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.sim.app(0).Find("Player2") != nullptr; }, 2));
  engine::GameObject* remote = m.sim.app(0).Find("Player2");
  StatsBar* bar = remote->GetComponentInChildren<StatsBar>(true);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(&bar->transform().parent()->gameObject(), remote);
  EXPECT_TRUE(bar->nameText);
  EXPECT_TRUE(bar->outline);
  ASSERT_TRUE(bar->radioImage);
  EXPECT_FALSE(bar->radioImage->gameObject().activeSelf());
  EXPECT_LT(bar->yOffsetCrouch, bar->yOffsetStand);
  EXPECT_EQ(ErrorLines(m.sim.app(0)), "");
}

}  // namespace
}  // namespace hf::testing
