// The movement controller on a real map: walking, jumping, posture, slopes, platforms,
// falls, ladders and water, with the template's settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MovementFixture.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/math/MathUtil.h"
#include "physics/CharacterController.h"

namespace hf::testing {
namespace {

using engine::Vector3;

// Leaves y out, so a change in height never counts as walking distance.
[[maybe_unused]] float Horizontal(const Vector3& a, const Vector3& b) {
  return std::hypot(a.x - b.x, a.z - b.z);
}

// Open ground in the west of the map, away from every feature.
const Vector3 kOpen(-22, 1.1f, -26);

TEST(Movement, StandingJumpRisesAboutFourThirds) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(kOpen);
  float ground = w.pos().y;
  w.input().SetButton("Jump", true);
  float top = ground;
  // 60 frames of 0.02 s make 1.2 s, while the flight lasts about 2 x 8 / 24 = 0.67 s. A second
  // jump on landing would still be in the air at the last frame and fail the grounded check.
  for (int i = 0; i < 60; ++i) {
    w.Frame();
    top = std::max(top, w.pos().y);
  }
  // Launch speed squared over twice the gravity: 64 / 48 = 1.33. The tolerance absorbs the error
  // of moving in whole frames.
  EXPECT_NEAR(top - ground, 8.0f * 8.0f / (2 * 24), 0.1f);
  EXPECT_TRUE(w.fps().IsGrounded());
  EXPECT_EQ(w.health().hp, 100);
}

TEST(Movement, FullDiagonalWalksAboutEightAndAHalfPerSecond) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(kOpen);
  w.input().SetAxis("Joystick Horizontal", 1);
  w.input().SetAxis("Joystick Vertical", 1);
  w.Run(0.2);  // past the first frame's start
  Vector3 from = w.pos();
  w.Run(1.0);
  // Each full axis gives 6 units per second and the diagonal is not scaled back to 6, so the two
  // combine to about 8.49.
  EXPECT_NEAR(Horizontal(w.pos(), from), 6 * std::sqrt(2.0f), 0.15f);
  EXPECT_TRUE(w.fps().IsMoving());
}

TEST(Movement, AxisOutsideTheStickMovesNothing) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  for (float bad :
       {std::numeric_limits<float>::quiet_NaN(), 1e9f, -std::numeric_limits<float>::infinity()}) {
    w.Place(kOpen);
    Vector3 from = w.pos();
    w.input().SetAxis("Joystick Horizontal", bad);
    w.input().SetAxis("Joystick Vertical", bad);
    w.Run(0.5);
    // This also catches a NaN position, because a comparison with NaN is false and the expectation
    // fails.
    EXPECT_LT(Horizontal(w.pos(), from), 1e-3f) << bad;
    EXPECT_TRUE(std::isfinite(w.pos().y)) << bad;
  }
}

TEST(Movement, HeldJumpJumpsOnceAndAReleaseArmsTheNext) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(kOpen);
  // Counts the frames that begin grounded and end airborne with an upward moveDirection. The
  // upward test keeps a mere loss of ground contact from counting as a jump.
  auto takeoffs = [&w](int frames) {
    int n = 0;
    bool wasGrounded = w.fps().IsGrounded();
    for (int i = 0; i < frames; ++i) {
      w.Frame();
      if (wasGrounded && !w.fps().IsGrounded() && w.fps().moveDirection.y > 0) ++n;
      wasGrounded = w.fps().IsGrounded();
    }
    return n;
  };
  w.input().SetButton("Jump", true);
  // 150 frames are 3 s, time for about four flights of 0.67 s, so a jump that repeated while the
  // button is held would show up here.
  EXPECT_EQ(takeoffs(150), 1);
  w.input().SetButton("Jump", false);
  w.Frame();
  w.Frame();
  w.input().SetButton("Jump", true);
  EXPECT_EQ(takeoffs(60), 1);
}

TEST(Movement, ASlowDownCutsTheSpeedAndFadesWithinAboutASecond) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(kOpen);
  w.input().SetAxis("Joystick Vertical", 1);
  w.Run(0.2);
  w.fps().SlowDown(0.1f);
  // Measures one single frame, since the slowdown already fades from frame to frame and a longer
  // average would blur the value.
  auto speedOverAFrame = [&w] {
    Vector3 from = w.pos();
    w.Frame();
    return Horizontal(w.pos(), from) / 0.02f;
  };
  // The frame's recovery comes first: 0.1 closes 3 x 0.02 of its way to 1.
  EXPECT_NEAR(speedOverAFrame(), 6 * (0.1f + 0.9f * 3 * 0.02f), 0.02f);
  w.Run(1.0);
  // Closing 6% of the gap per frame leaves about 0.9 x 0.94^51 = 0.04 of it, a speed near 5.8
  // against the bound of 5.4.
  EXPECT_GT(speedOverAFrame(), 6 * 0.9f);
}

// The landing step reads the fall record, so a table of records checks the threshold and
// the truncation exactly.
TEST(Movement, LandingHurtsByFallHeightAboveTheThreshold) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  // Damage is 5 per unit fallen, cut to a whole number: 8.5 gives 42.5, so 42 is taken and 58
  // remains. The fall must exceed the threshold, as exactly 8 costs nothing. States 0 and 1 share
  // the threshold of 8, while state 2 already gets hurt above 4.
  struct Case {
    float height;
    int state;
    float hpAfter;
  } cases[] = {{8.5f, 0, 58}, {8.0f, 0, 100}, {8.01f, 1, 60}, {4.5f, 2, 78}, {4.0f, 2, 100}};
  for (const Case& c : cases) {
    w.Place(kOpen);
    // Health is refilled for each case, or the damage of earlier rows would add up.
    w.health().hp = 100;
    ASSERT_TRUE(w.fps().IsGrounded());
    FPSController& f = w.fps();
    f.state = c.state;
    // The player stands on the ground with a fall still on record, which is what the controller
    // meets on a landing frame. The next frame therefore settles the fall as highestPoint minus
    // the height in currentPosition.
    f.falling = true;
    f.currentPosition = w.pos();
    f.highestPoint = w.pos().y + c.height;
    w.Frame();
    EXPECT_FLOAT_EQ(f.fallDistance, c.height) << c.height;
    EXPECT_FLOAT_EQ(w.health().hp, c.hpAfter) << c.height;
    EXPECT_FLOAT_EQ(f.fallSlowDown, 0.35f) << "every landing slows the player";
  }
}

TEST(Movement, DropFromTheTowerHurtsByTheHeightToTheLastAirborneFrame) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(Vector3(4.5f, 11.2f, 5.0f), 0);
  ASSERT_TRUE(w.fps().IsGrounded());
  float top = w.pos().y;
  // Drops sounds made while the player was being placed, so that the count at the end covers this
  // fall alone.
  w.app().audio().Clear();
  w.input().SetAxis("Joystick Vertical", 1);
  float lastAirborneStart = 0;
  bool landed = false;
  for (int i = 0; i < 200 && !landed; ++i) {
    bool wasGrounded = w.fps().IsGrounded();
    // Taken before the frame moves the player. On the frame that touches down it is the last
    // height at which the player was still airborne, and the fall is measured to there.
    float before = w.pos().y;
    w.Frame();
    if (!wasGrounded && w.fps().IsGrounded()) {
      lastAirborneStart = before;
      landed = true;
    }
  }
  ASSERT_TRUE(landed);
  float contact = w.pos().y;
  // Contact is made at the end of the previous frame's move; the fall distance, the damage and the
  // sound follow one frame later.
  w.Frame();  // the landing frame
  FPSController& f = w.fps();
  // The fall starts where the player leaves the edge, at most a little below the top.
  EXPECT_LE(f.highestPoint, top + 1e-3f);
  EXPECT_GT(f.highestPoint, top - 0.5f);
  EXPECT_NEAR(f.fallDistance, f.highestPoint - lastAirborneStart, 1e-3f);
  EXPECT_GT(f.highestPoint - contact - f.fallDistance, 0.05f)
      << "not measured to the ground contact";
  EXPECT_FLOAT_EQ(w.health().hp, 100 - std::trunc(5 * f.fallDistance));
  EXPECT_EQ(w.app().audio().Count("BodyHit"), 1u);
}

// "Sit" crouches; "Jump" while crouched stands up only with room above, never jumps.
TEST(Movement, CrouchedJumpStandsUpOnlyWithHeadroom) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  struct Case {
    const char* where;
    Vector3 at;  // crouched there, then a crawl forward of this long
    float crawl;
    int stateAfter;
  } cases[] = {{"under the duct", Vector3(2, 1.08f, 6.8f), 0.6f, 1}, {"in the open", kOpen, 0, 0}};
  for (const Case& c : cases) {
    w.Place(c.at);
    w.input().TapButton("Sit");
    w.Run(1.0);
    w.input().SetAxis("Joystick Vertical", 1);
    w.Run(c.crawl);
    w.input().SetAxis("Joystick Vertical", 0);
    w.Run(0.1);
    FPSController& f = w.fps();
    ASSERT_EQ(f.state, 1) << c.where;
    EXPECT_FLOAT_EQ(f.controller->height(), 1.3f);
    EXPECT_FLOAT_EQ(f.controller->center().y, -0.3f);
    EXPECT_NEAR(f.cameraGO->localPosition().y, f.crouchHeight, 3 * 0.02f + 1e-4f) << c.where;
    {
      engine::AppScope scope(w.app());
      // Refreshes distanceToObstacle at the present spot, so the value compared below is not left
      // over from before the crawl.
      f.CheckDistance();
    }
    // Ties the measured headroom to the expected posture: more than 1.6 lets the player stand up,
    // otherwise state 1 stays.
    EXPECT_EQ(f.distanceToObstacle > 1.6f, c.stateAfter == 0)
        << c.where << " " << f.distanceToObstacle;
    float y = w.pos().y;
    w.input().SetButton("Jump", true);
    w.Frame();
    w.input().SetButton("Jump", false);
    EXPECT_EQ(f.state, c.stateAfter) << c.where;
    EXPECT_LE(f.moveDirection.y, 0) << c.where << ": no jump in the same frame";
    w.Run(0.5);
    // A real jump would still be about 8 x 0.5 - 12 x 0.25 = 1 unit up after half a second. The
    // margin of 0.4 leaves room for the rise from standing up.
    EXPECT_LT(w.pos().y, y + 0.4f) << c.where;
    if (c.stateAfter == 0) {
      EXPECT_FLOAT_EQ(f.controller->height(), 2.0f);
      EXPECT_NEAR(f.cameraGO->localPosition().y, f.normalHeight, 1e-4f);
    }
  }
}

TEST(Movement, SteepGroundSlidesAtSlideSpeedWhateverTheInput) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  // Upon the steep chute's upper half, pushing up it and holding "Jump".
  w.Place(Vector3(5.3f, 2.6f, -7), 270, 0);
  w.input().SetAxis("Joystick Vertical", 1);
  w.input().SetButton("Jump", true);
  bool slid = false;
  for (int i = 0; i < 40 && !slid; ++i) {
    bool wasGrounded = w.fps().IsGrounded();
    w.Frame();
    // The flag counts only on a frame that began grounded, so one set before the player has
    // settled on the chute is not taken for a slide.
    slid = wasGrounded && w.fps().sliding;
  }
  ASSERT_TRUE(slid);
  FPSController& f = w.fps();
  // The frame's gravity is added after the slide was chosen.
  Vector3 slide = f.moveDirection + Vector3(0, f.gravity * 0.02f, 0);
  // The slide speed holds for the whole vector, its downward part included, and not just for the
  // horizontal part.
  EXPECT_NEAR(engine::math::Length(slide), f.slideSpeed, 1e-3f);
  EXPECT_LT(slide.y, 0);
  Vector3 from = w.pos();
  w.Run(0.1);
  EXPECT_GT(w.pos().x, from.x) << "slid down, against the push";
  EXPECT_LT(w.pos().y, from.y);
  EXPECT_GT(f.moveDirection.x, 0) << "down the chute, away from the deck";
  EXPECT_GT(engine::math::Angle(f.hit->normal, Vector3(0, 1, 0)), f.slideLimit);
}

TEST(Movement, GentleRampIsWalkedUp) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(Vector3(-3, 1.08f, -7), 90);
  w.input().SetAxis("Joystick Vertical", 1);
  w.Run(0.9);
  EXPECT_FALSE(w.fps().sliding);
  // The ramp starts at a height of 1.08 and x = -3. At 6 units per second, 0.9 s covers up to 5.4
  // units, enough to reach the deck past x = 1.
  EXPECT_GT(w.pos().y, 2.4f) << "on the deck";
  EXPECT_GT(w.pos().x, 1.0f);
}

TEST(Movement, APlatformCarriesThePlayer) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  engine::GameObject* platform = nullptr;
  {
    engine::AppScope scope(w.app());
    platform = w.app().Find("Platform");
  }
  ASSERT_NE(platform, nullptr);
  Vector3 p = platform->transform().position();
  w.Place(p + Vector3(0, 1.25f, 0), 0, 0.2f);
  ASSERT_EQ(w.fps().cur_platform, &platform->transform());
  // The place relative to the platform is what must stay the same. With no input given, a change
  // in it means the player was left behind or slipped.
  Vector3 offset = w.pos() - platform->transform().position();
  Vector3 start = platform->transform().position();
  w.Run(2.5);
  // Without this the offset check would also pass on a platform that stood still.
  ASSERT_GT(engine::math::Distance(platform->transform().position(), start), 1.0f)
      << "the platform moved";
  EXPECT_LT(engine::math::Distance(w.pos() - platform->transform().position(), offset), 0.05f);
  // Stepping off onto the floor lets go of it.
  w.Place(kOpen);
  EXPECT_FALSE(w.fps().cur_platform);
}

// In front of the tower's ladder, facing it.
const Vector3 kLadderFoot(4.5f, 1.08f, 1.4f);

TEST(Movement, LadderClimbsAtClimbSpeedAndPushesOverTheTop) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(kLadderFoot, 0);
  w.input().SetAxis("Joystick Vertical", 1);
  ASSERT_TRUE(w.m.sim.RunUntil([&] { return w.fps().onLadder; }, 1));
  UseLadder& ladder = *w.fps().useladder;
  ASSERT_TRUE(ladder.currentLadder);
  EXPECT_NEAR(ladder.climbDirection.y, 10.3f, 1e-4f);
  w.Run(0.2);
  float y = w.pos().y;
  w.Run(1.0);
  EXPECT_NEAR(w.pos().y - y, 6.0f, 0.1f);
  // The movement vector has length 8.49 although the player rises by just 6 per second. The rest
  // of it is a part of equal size that gains no height.
  EXPECT_NEAR(engine::math::Length(ladder.ladderMovement) * ladder.climbSpeed, 6 * std::sqrt(2.0f),
              1e-3f);
  EXPECT_FLOAT_EQ(w.fps().fallDistance, 0);
  // Still pushing at the top: let go and thrown forward onto the roof.
  ASSERT_TRUE(w.m.sim.RunUntil([&] { return !w.fps().onLadder; }, 3));
  EXPECT_NEAR(w.fps().moveDirection.z, 5.0f, 0.5f);
  // With the stick released, the forward push alone has to carry the player onto the roof.
  w.input().SetAxis("Joystick Vertical", 0);
  w.Run(1.0);
  EXPECT_TRUE(w.fps().IsGrounded());
  EXPECT_NEAR(w.pos().y, 11.08f, 0.05f);
  EXPECT_GT(w.pos().z, 3.0f);
  EXPECT_FLOAT_EQ(w.health().hp, 100);
}

TEST(Movement, LookingDownOnALadderClimbsDownAndASideExitDrops) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  w.Place(kLadderFoot, 0);
  w.input().SetAxis("Joystick Vertical", 1);
  w.Run(1.0);
  ASSERT_TRUE(w.fps().onLadder);
  w.Look(70);
  float y = w.pos().y;
  w.Run(0.5);
  // The stick is still pushed forward, so the downward look alone reverses the climb: 6 units per
  // second for 0.5 s make -3.
  EXPECT_NEAR(w.pos().y - y, -3.0f, 0.1f);
  w.Look(0);
  w.input().SetAxis("Joystick Vertical", 0);
  w.input().SetAxis("Joystick Horizontal", 1);
  ASSERT_TRUE(w.m.sim.RunUntil([&] { return !w.fps().onLadder; }, 2));
  // Unlike the exit over the top, which leaves about 5 in z, a sideways exit must leave no
  // horizontal speed behind.
  EXPECT_LT(std::abs(w.fps().moveDirection.z) + std::abs(w.fps().moveDirection.x), 1e-4f)
      << "no push without a forward push";
}

TEST(Movement, DivingStrokesJoltsAndTheBreathAfterSurfacing) {
  OnMap w;
  ASSERT_TRUE(w.ok);
  engine::App& app = w.app();
  // Towards the deep west end, clear of the pool ladder.
  w.Place(Vector3(-7, 1.5f, -2), 270, 0);
  app.audio().Clear();
  ASSERT_TRUE(w.m.sim.RunUntil([&] { return w.fps().swimming; }, 2));
  FPSController& f = w.fps();
  EXPECT_EQ(app.audio().Count("EnterPoolSplash"), 1u) << "jumped in";
  EXPECT_EQ(app.audio().Count("EnterPool"), 0u);
  EXPECT_NEAR(f.waterLevel, -0.1f + 0.9f, 1e-4f);
  w.Frame();
  EXPECT_EQ(f.state, 2);
  EXPECT_FLOAT_EQ(f.controller->height(), 0.6f);

  // Dive: hold "Run" looking down, for longer than the breath lasts.
  w.Look(60);
  w.input().SetButton("Run", true);
  std::vector<double> strokes;
  float lastAccel = f.swimAccel;
  double jolt = -1;
  float lastTimer = 0;
  for (int i = 0; i < 17 * 50; ++i) {
    w.Frame();
    // A stroke shows as a jump in swimAccel of more than 1 within a frame.
    if (f.swimAccel > lastAccel + 1) strokes.push_back(w.m.sim.now());
    lastAccel = f.swimAccel;
    // A jolt sets underWaterTimer back, so a sudden drop marks it. The value kept is the one from
    // just before the drop, and later drops are ignored.
    if (jolt < 0 && f.underWaterTimer < lastTimer - 1) jolt = lastTimer;
    lastTimer = f.underWaterTimer;
  }
  ASSERT_GE(strokes.size(), 10u);
  for (std::size_t i = 1; i < strokes.size(); ++i) {
    // 1.25 s is 62.5 frames, so a stroke falls 62 or 63 frames after the last, at 1.24 or 1.26 s.
    // The tolerance is one frame.
    EXPECT_NEAR(strokes[i] - strokes[i - 1], 1.25, 0.021) << i;
  }
  EXPECT_NEAR(jolt, 15, 0.03) << "the first jolt comes after 15 s under";
  // The jolt puts the timer back to 12 and not to 0, which leaves 3 s until it reaches 15 again.
  // The 17 s dive ends before that.
  EXPECT_GE(f.underWaterTimer, 12) << "and repeats 3 s later";
  EXPECT_LT(w.pos().y, f.underwaterLevel);

  // Surface: the breath is heard once.
  w.input().SetButton("Run", false);
  w.Look(0);
  ASSERT_TRUE(w.m.sim.RunUntil([&] { return !w.fps().underWater; }, 10));
  // The wait lets the player come to rest at the surface and gives a wrongly repeated breath time
  // to be counted.
  w.Run(3);
  EXPECT_EQ(app.audio().Count("Inhale"), 1u);
  EXPECT_FLOAT_EQ(f.underWaterTimer, 0);
  EXPECT_NEAR(w.pos().y, f.waterLevel, 0.1f) << "floats with the head out";

  // Swim to the ramp and walk out standing.
  w.Face(90);
  w.input().SetAxis("Joystick Vertical", 1);
  ASSERT_TRUE(w.m.sim.RunUntil([&] { return !w.fps().swimming; }, 6));
  // Leaving the water must also undo the swimming posture, state 2, without a key press.
  EXPECT_EQ(f.state, 0);
  EXPECT_GT(w.pos().y, f.waterLevel);
  w.Run(1);
  EXPECT_GT(w.pos().x, -4.0f) << "on dry ground";
  EXPECT_FALSE(f.swimming);
  EXPECT_TRUE(f.IsGrounded());
}

// What is heard in the water: the underwater sound once per going under, never while the
// head is out, and the breath after a long dive played to its end.
TEST(Movement, TheWaterIsHeardOncePerDiveAndTheBreathPlaysWhole) {
  struct Case {
    const char* what;
    float fromHeight;  // where the player enters the deep end: 1.5 jumps in, 0.75 floats
    double dive;       // seconds held under by strokes downwards, after the entry
    double diveAgain;  // seconds under again, 0.5 s after coming up
    std::size_t underwater, inhale;
  };
  const Case cases[] = {
      {"floating with the head out", 0.75f, 0, 0, 0, 0},
      {"a short dive", 1.5f, 2, 0, 1, 0},
      {"a long dive", 1.5f, 7, 0, 1, 1},
      {"a long dive and another", 1.5f, 7, 2, 2, 1},
  };
  for (const Case& c : cases) {
    OnMap w;
    ASSERT_TRUE(w.ok);
    engine::App& app = w.app();
    w.Place(Vector3(-7, c.fromHeight, -2), 270, 0);
    app.audio().Clear();
    ASSERT_TRUE(w.m.sim.RunUntil([&] { return w.fps().swimming; }, 2)) << c.what;
    FPSController& f = w.fps();
    auto dive = [&](double seconds) {
      w.Look(60);
      w.input().SetButton("Run", true);
      w.Run(seconds);
      EXPECT_LT(w.pos().y, f.underwaterLevel) << c.what << ": still under";
      w.input().SetButton("Run", false);
      w.Look(0);
    };
    if (c.dive > 0) dive(c.dive);
    // Up and floating: the breath, if one comes, is still heard just before its end.
    ASSERT_TRUE(w.m.sim.RunUntil([&] { return !w.fps().underWater; }, 10)) << c.what;
    engine::AudioSource* own = f.GetComponent<engine::AudioSource>();
    ASSERT_NE(own, nullptr);
    double breathAt = -1;
    bool breathWhole = false;
    for (double until = w.m.sim.now() + (c.diveAgain > 0 ? 0.5 : 3); w.m.sim.now() < until;) {
      w.Frame();
      if (breathAt < 0 && app.audio().Count("Inhale") > 0) breathAt = w.m.sim.now();
      if (breathAt >= 0 && w.m.sim.now() - breathAt < 0.9) {
        breathWhole = own->isPlaying() && own->clip == f.inhale;
        if (!breathWhole) break;
      }
    }
    if (c.inhale > 0 && c.diveAgain == 0) {
      EXPECT_TRUE(breathWhole) << c.what;
    }
    EXPECT_GT(w.pos().y, f.underwaterLevel) << c.what << ": the head is out";
    if (c.diveAgain > 0) dive(c.diveAgain);
    EXPECT_EQ(app.audio().Count("Underwater"), c.underwater) << c.what;
    EXPECT_EQ(app.audio().Count("Inhale"), c.inhale) << c.what;
  }
}

}  // namespace
}  // namespace hf::testing
