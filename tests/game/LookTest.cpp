// The local player's view: touch look with its pitch limit and sensitivity, the hand-over
// of the look to the fire pad, walk bob, look-lag sway, the return from kicks and the
// shot shake with its exact rest pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/GameTypes.h"
#include "game/movement/CameraShaker.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/SmoothCamera.h"
#include "game/movement/StabilizeKickback.h"
#include "game/movement/WalkSway.h"
#include "game/settings/GlobalSettings.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

namespace math = engine::math;
using engine::Vector3;

constexpr float kFrame = 0.02f;

class ViewApp : public ::testing::Test {
 protected:
  ViewApp() : app(testing_support::QuietConfig("view", GameRegistry(), HF_ASSETS_DIR)) {}

  // Degrees above the horizon that `t` looks at.
  static float Pitch(const engine::Transform& t) {
    return std::asin(math::Clamp(t.forward().y, -1, 1)) * math::kRad2Deg;
  }
  // Heading of `t` about y, degrees in [0, 360).
  static float Heading(const engine::Transform& t) {
    return math::EulerAngles(t.localRotation()).y;
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Tick(kFrame);
  }

  engine::App app;
};

// A player whose camera child is turned by the look.
class LookApp : public ViewApp {
 protected:
  LookApp() {
    engine::AppScope scope(app);
    player = app.CreateGameObject("Player");
    camera = app.CreateGameObject("Camera", &player->transform());
    camera->transform().SetLocalPosition({0, 1.7f, 0});
    look = player->AddComponent<MouseLookCustom>();
    look->cameraTransform = &camera->transform();
  }
  // One frame of look input; the axes hold only for that frame.
  void Look(float x, float y) {
    app.input().SetAxis("Touch X", x);
    app.input().SetAxis("Touch Y", y);
    app.Tick(kFrame);
    app.input().SetAxis("Touch X", 0);
    app.input().SetAxis("Touch Y", 0);
  }

  engine::GameObject* player;
  engine::GameObject* camera;
  MouseLookCustom* look;
};

TEST_F(LookApp, PitchFollowsTheTouchPadUpToStraightUpOrDown) {
  struct Case {
    const char* what;
    float sensitivity;
    std::vector<float> pushes;  // "Touch Y" of successive frames
    float pitch;
  } cases[] = {
      {"one push up", 1, {30}, 30},
      {"one push down", 1, {-25}, -25},
      {"sensitivity scales the push", 2.5f, {10}, 25},
      {"pushing on past straight up stops there", 1, {40, 40, 40, 40}, 90},
      {"pushing on past straight down stops there", 1, {-50, -50, -50}, -90},
      {"back down from the top at once", 1, {60, 60, -20}, 70},
      {"one huge push up ends straight up", 1, {170}, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlobalSettings::SetSensetivity(app, c.sensitivity);
    look->ResetRotation();
    for (float y : c.pushes) Look(0, y);
    EXPECT_NEAR(Pitch(camera->transform()), c.pitch, 0.01f);
    // The pitch never turns the body, and the camera never leaves its vertical plane.
    EXPECT_NEAR(Heading(player->transform()), 0, 0.01f);
    EXPECT_NEAR(camera->transform().forward().x, 0, 1e-4f);
  }
}

TEST_F(LookApp, TheHeadingIsNeverClampedAndTheLookIsNotSmoothed) {
  Look(100, 0);
  EXPECT_NEAR(Heading(player->transform()), 100, 0.01f);  // in full, in the same frame
  for (int i = 0; i < 4; ++i) Look(100, 0);
  EXPECT_NEAR(Heading(player->transform()), 140, 0.01f);  // 500 degrees round
  Look(-150, 0);
  EXPECT_NEAR(Heading(player->transform()), 350, 0.01f);
  // Without the limit the pitch goes over the top.
  look->clampPitch = false;
  for (int i = 0; i < 4; ++i) Look(0, 30);
  EXPECT_LT(camera->transform().forward().z, 0);  // looking backwards, upside down
}

TEST_F(LookApp, SensitivityZeroAndBrokenInputFreezeTheLook) {
  Look(20, 10);
  engine::Quaternion body = player->transform().localRotation();
  engine::Quaternion cam = camera->transform().localRotation();
  struct Case {
    const char* what;
    float sensitivity, x, y;
  } cases[] = {
      {"sensitivity 0", 0, 45, -30},
      {"not-a-number input", 1, std::nanf(""), std::nanf("")},
      {"infinite input", 1, INFINITY, -INFINITY},
      {"huge input", 1, 1e30f, -4000},
      {"huge input scaled by the sensitivity", 400, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GlobalSettings::SetSensetivity(app, c.sensitivity);
    for (int i = 0; i < 5; ++i) Look(c.x, c.y);
    EXPECT_LT(math::Angle(player->transform().localRotation(), body), 1e-3f);
    EXPECT_LT(math::Angle(camera->transform().localRotation(), cam), 1e-3f);
  }
  // The look moves again as soon as the sensitivity does.
  GlobalSettings::SetSensetivity(app, 1);
  Look(0, 5);
  EXPECT_NEAR(Pitch(camera->transform()), 15, 0.01f);
}

TEST_F(LookApp, ResetLevelsTheCameraAndKeepsTheHeading) {
  Look(70, 35);
  look->ResetRotation();
  EXPECT_EQ(camera->transform().localRotation(), engine::IdentityRotation());
  EXPECT_NEAR(Heading(player->transform()), 70, 0.01f);
  // Looking goes on from the level view, not from the old pitch.
  Look(10, 5);
  EXPECT_NEAR(Pitch(camera->transform()), 5, 0.01f);
  EXPECT_NEAR(Heading(player->transform()), 80, 0.01f);
}

// Reads the look axis during the frame, as the look does.
class AxisProbe : public engine::Component {
 public:
  float x = 0;
  void Update() override { x = app().input().GetAxis("Touch X"); }
};

TEST_F(ViewApp, TheLookMovesToTheFirePadWhileFireIsHeld) {
  engine::AppScope scope(app);
  ASSERT_NE(app.Instantiate("GameCanvas"), nullptr);
  auto* probe = app.CreateGameObject("Probe")->AddComponent<AxisProbe>();
  engine::Input& in = app.input();
  auto drag = [&](const char* pad) {
    in.DragTouchPad(pad, {3, 0});
    app.Tick(kFrame);
    return probe->x;
  };
  // The fire pad starts silent.
  EXPECT_TRUE(in.IsTouchPadEnabled("Touchpad"));
  EXPECT_FALSE(in.IsTouchPadEnabled("FireTouchpad"));
  EXPECT_EQ(drag("FireTouchpad"), 0);
  EXPECT_EQ(drag("Touchpad"), 3);

  in.SetButton("Fire", true);
  app.Tick(kFrame);
  EXPECT_FALSE(in.IsTouchPadEnabled("Touchpad"));
  EXPECT_TRUE(in.IsTouchPadEnabled("FireTouchpad"));
  EXPECT_EQ(drag("Touchpad"), 0);
  EXPECT_EQ(drag("FireTouchpad"), 3);  // held: still the fire pad

  in.SetButton("Fire", false);
  app.Tick(kFrame);
  EXPECT_TRUE(in.IsTouchPadEnabled("Touchpad"));
  EXPECT_FALSE(in.IsTouchPadEnabled("FireTouchpad"));
  EXPECT_EQ(drag("Touchpad"), 3);
}

// Hands that bob under a camera; the movement controller is only read.
class SwayApp : public ViewApp {
 protected:
  SwayApp() {
    engine::AppScope scope(app);
    player = app.CreateGameObject("Player");
    controller = player->AddComponent<FPSController>();
    controller->SetEnabled(false);  // its fields are set by the test
    hands = app.CreateGameObject("Hands", &player->transform());
    hands->transform().SetLocalPosition(kMid);
    sway = hands->AddComponent<WalkSway>();
    sway->player_controller = controller;
  }
  void Walk(bool moving, bool grounded) {
    controller->moveDirection = moving ? Vector3(6, 0, 0) : Vector3(0, -1, 0);
    controller->grounded = grounded;
  }
  static inline const Vector3 kMid{0.2f, -0.3f, 0.4f};

  engine::GameObject* player;
  engine::GameObject* hands;
  FPSController* controller;
  WalkSway* sway;
};

TEST_F(SwayApp, ThePhaseAdvancesPerPhysicsStepByGait) {
  struct Case {
    const char* what;
    bool moving, running;
    float speed;
  } cases[] = {
      {"walking", true, false, 0.21f},
      {"running", true, true, 0.35f},
      {"standing still", false, false, 0.1f},
      {"standing still with running set", false, true, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sway->timer = 0;
    sway->bobbingSpeed = 0;
    sway->running = c.running;
    Walk(c.moving, true);
    // The first step picks the speed, the later ones use it; frames of 0.05 s run
    // 2 or 3 physics steps, and the phase counts steps, not seconds.
    app.Tick(kFrame);
    for (int i = 0; i < 20; ++i) app.Tick(0.05f);
    EXPECT_NEAR(sway->bobbingSpeed, c.speed, 1e-6f);
    EXPECT_GE(sway->timer, 0);
    EXPECT_LE(sway->timer, 6.2831855f);
  }
  // Whole steps of the walk: 50 steps of 0.21 are 10.5 radians, once round.
  sway->timer = 0;
  sway->bobbingSpeed = 0.21f;
  Walk(true, true);
  sway->running = false;
  for (int i = 0; i < 50; ++i) app.Tick(kFrame);
  EXPECT_NEAR(sway->timer, 50 * 0.21f - 6.2831855f, 1e-3f);
}

TEST_F(SwayApp, WalkingTracesAFigureOfEightAroundTheRestingPlace) {
  EXPECT_EQ(sway->midpoint, kMid);
  sway->smooth = 1 / kFrame;  // reach each target in one step, to read the shape
  Walk(true, true);
  float minX = 1, maxX = -1, minY = 1, maxY = -1;
  int ups = 0;
  float lastY = kMid.y;
  for (int i = 0; i < 60; ++i) {
    float t = sway->timer;
    app.Tick(kFrame);
    Vector3 p = hands->transform().localPosition();
    if (std::sin(2 * t) != 0) {
      EXPECT_NEAR(p.x, kMid.x + std::sin(t) * sway->BobbingAmount, 1e-5f);
      EXPECT_NEAR(p.y, kMid.y + std::sin(2 * t) * sway->BobbingAmount, 1e-5f);
    }
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    if (lastY <= kMid.y && p.y > kMid.y) ++ups;
    lastY = p.y;
  }
  // 0.1 either way, and twice as many vertical rounds as sideways ones (60 x 0.21 is
  // two sideways rounds).
  EXPECT_NEAR(maxX - kMid.x, 0.1f, 0.005f);
  EXPECT_NEAR(kMid.x - minX, 0.1f, 0.005f);
  EXPECT_NEAR(maxY - kMid.y, 0.1f, 0.005f);
  EXPECT_NEAR(kMid.y - minY, 0.1f, 0.005f);
  EXPECT_EQ(ups, 4);
}

TEST_F(SwayApp, StandingStillBobsLessAndTheAirPullsToTheOrigin) {
  sway->smooth = 1 / kFrame;
  Walk(false, true);
  float reach = 0;
  for (int i = 0; i < 100; ++i) {
    app.Tick(kFrame);
    // Sideways and up only: the bob's target lies in the camera's own plane.
    Vector3 p = hands->transform().localPosition();
    reach = std::max(reach, std::hypot(p.x - kMid.x, p.y - kMid.y));
  }
  EXPECT_LT(reach, 0.3f * 0.1f * 1.5f);
  EXPECT_GT(reach, 0.02f);

  sway->smooth = 1;  // the template's rate: a slow drift
  Walk(true, false);
  float before = math::Length(hands->transform().localPosition());
  for (int i = 0; i < 50; ++i) app.Tick(kFrame);
  float after = math::Length(hands->transform().localPosition());
  EXPECT_LT(after, before * 0.5f);
}

TEST_F(ViewApp, TheSwayLagsBehindTheLookByAtMostItsLimit) {
  engine::AppScope scope(app);
  engine::GameObject* weapon = app.CreateGameObject("Weapon");
  const Vector3 rest(0.1f, -0.2f, 0.5f);
  weapon->transform().SetLocalPosition(rest);
  weapon->AddComponent<SmoothCamera>();
  struct Case {
    const char* what;
    float x, y;
    Vector3 offset;
  } cases[] = {
      {"turning right shifts left, to the limit", 1, 0, {-0.03f, 0, 0}},
      {"turning left a little shifts right a little", -0.5f, 0, {0.02f, 0, 0}},
      {"looking up shifts down", 0, 2, {0, -0.03f, 0}},
      {"looking down a little shifts up a little", 0, -0.25f, {0, 0.01f, 0}},
      {"no look: back at rest", 0, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app.input().SetAxis("Touch X", c.x);
    app.input().SetAxis("Touch Y", c.y);
    Frames(300);
    Vector3 off = weapon->transform().localPosition() - rest;
    EXPECT_NEAR(off.x, c.offset.x, 1e-4f);
    EXPECT_NEAR(off.y, c.offset.y, 1e-4f);
    EXPECT_NEAR(off.z, 0, 1e-6f);
  }
}

TEST_F(ViewApp, KicksReturnToRestAtTheReturnSpeed) {
  engine::AppScope scope(app);
  engine::GameObject* tilt = app.CreateGameObject("Tilt");
  auto* stabilize = tilt->AddComponent<StabilizeKickback>();
  stabilize->myTransform = &tilt->transform();
  tilt->transform().SetLocalRotation(math::Euler(10, 0, 0));
  app.Tick(0.1f);  // 0.1 s x 2: a fifth of the way back
  EXPECT_NEAR(math::Angle(tilt->transform().localRotation(), engine::IdentityRotation()), 8, 0.01f);
  Frames(400);
  EXPECT_NEAR(math::Angle(tilt->transform().localRotation(), engine::IdentityRotation()), 0, 0.01f);
}

// A shaker on an object with a resting pose of its own.
class ShakeApp : public ViewApp {
 protected:
  ShakeApp() {
    engine::AppScope scope(app);
    holder = app.CreateGameObject("Shake");
    holder->transform().SetLocalPosition(kRestPos);
    holder->transform().SetLocalRotation(kRestRot);
    shaker = holder->AddComponent<CameraShaker>();
  }
  Vector3 Pos() const { return holder->transform().localPosition(); }
  engine::Quaternion Rot() const { return holder->transform().localRotation(); }
  bool AtRest() const { return Pos() == kRestPos && Rot() == kRestRot; }

  static inline const Vector3 kRestPos{0, 0, 0.25f};
  const engine::Quaternion kRestRot = math::Euler(0, 0, 4);
  engine::GameObject* holder;
  CameraShaker* shaker;
};

TEST_F(ShakeApp, AShotShakesWithinItsBoundsThenEndsExactlyAtRest) {
  const float dt = 0.01f;
  {
    engine::AppScope scope(app);
    shaker->Shake(0.25f, 0.03f, false);
  }
  float maxOffset = 0, maxTurn = 0;
  double start = app.clock().timeAsDouble();
  while (app.clock().timeAsDouble() - start < 0.24) {
    app.Tick(dt);
    double elapsed = app.clock().timeAsDouble() - start;
    // Offsets of at most 3 x 0.03 and turns of 40 x 0.03 degrees about x and y, the
    // roll kept; depth never moves.
    EXPECT_LE(std::fabs(Pos().x), 0.09f + 1e-6f);
    EXPECT_LE(std::fabs(Pos().y), 0.09f + 1e-6f);
    EXPECT_FLOAT_EQ(Pos().z, kRestPos.z);
    float turn = math::Angle(Rot(), kRestRot);
    EXPECT_LE(turn, 1.2f * std::sqrt(2.0f) + 0.01f);
    if (elapsed < 0.18) {
      maxOffset = std::max({maxOffset, std::fabs(Pos().x), std::fabs(Pos().y)});
      maxTurn = std::max(maxTurn, turn);
    }
  }
  EXPECT_GT(maxOffset, 0.01f);  // it did shake
  EXPECT_GT(maxTurn, 0.1f);
  EXPECT_FALSE(AtRest());
  // Elapsed time is summed in float steps, so the end lands on the 25th or 26th frame.
  for (int i = 0; i < 3; ++i) app.Tick(dt);
  EXPECT_TRUE(AtRest()) << Pos().x << " " << Pos().y << " " << Pos().z;
  // Nothing runs on after the end.
  app.Tick(dt);
  EXPECT_TRUE(AtRest());
}

TEST_F(ShakeApp, AimedShotsShakeLess) {
  engine::AppScope scope(app);
  float maxOffset = 0;
  shaker->Shake(1, 0.03f, true);
  for (int i = 0; i < 70; ++i) {
    app.Tick(0.01f);
    maxOffset = std::max({maxOffset, std::fabs(Pos().x), std::fabs(Pos().y)});
    EXPECT_LE(math::Angle(Rot(), kRestRot), 0.75f * std::sqrt(2.0f) + 0.01f);
  }
  EXPECT_LE(maxOffset, 0.03f + 1e-6f);
  EXPECT_GT(maxOffset, 0.003f);
}

TEST_F(ShakeApp, ASecondShakeTakesOverWithoutRestoringAndRestoresAtItsOwnEnd) {
  engine::AppScope scope(app);
  shaker->Shake(0.25f, 0.03f, false);
  for (int i = 0; i < 10; ++i) app.Tick(0.01f);
  ASSERT_FALSE(AtRest());
  Vector3 before = Pos();
  shaker->Shake(0.25f, 0.03f, false);
  // The first stopped where it stood: the second starts from there, not from rest.
  EXPECT_NE(Pos(), kRestPos);
  EXPECT_LT(math::Distance(Pos(), before), 0.09f * 2);
  // When the first would have ended, the second still shakes.
  for (int i = 0; i < 16; ++i) app.Tick(0.01f);
  EXPECT_FALSE(AtRest());
  for (int i = 0; i < 11; ++i) app.Tick(0.01f);
  EXPECT_TRUE(AtRest());
}

}  // namespace
}  // namespace hf::testing
