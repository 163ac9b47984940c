// Footsteps: the owner's steps by surface tag, gait and contact normal on a real character
// controller, the push of light loose bodies, and every copy's paced steps from the
// movement controller or the streamed flags.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "game/GameTypes.h"
#include "game/movement/FPSController.h"
#include "game/movement/FootSteps.h"
#include "game/movement/PlayerFootSteeps.h"
#include "game/netsync/PlayerSync.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/ControllerColliderHit.h"
#include "physics/PhysicsSetup.h"
#include "physics/Rigidbody.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

using engine::Vector3;

// 50 ticks make a second. The gaps between steps are whole numbers of these ticks, so the
// tolerances in the tests below are built from this value.
constexpr float kFrame = 0.02f;

// Moves its controller each frame as the movement controller does: a horizontal speed,
// gravity, and a small push down while grounded.
class Driver : public engine::Component {
 public:
  Vector3 speed{0};
  // Kept from frame to frame, so that a driver in the air falls faster and faster.
  float fall = 0;
  void Update() override {
    auto* cc = GetComponent<physics::CharacterController>();
    float dt = app().clock().deltaTime();
    // On the ground the fall restarts at -4.5, and gravity makes it -4.5 - 24 * 0.02 = -4.98,
    // about 0.1 units down per frame. That push keeps the controller touching the floor; without
    // it there would be no steady contact to report as a step.
    if (cc->isGrounded()) fall = -4.5f;
    fall -= 24 * dt;
    cc->Move((speed + Vector3(0, fall, 0)) * dt);
  }
};

struct Step {
  double time;
  std::string clip;
  float volume;
};

class FootStepsApp : public ::testing::Test {
 protected:
  FootStepsApp() { Reset(); }
  // A new world: the cases of a table do not share one.
  void Reset() {
    cc = nullptr, fps = nullptr, steps = nullptr, driver = nullptr;
    // The old App goes before the new one is built. The assignment alone would create the second
    // while the first still lives. The raw pointers are cleared first because they point into the
    // old App's objects.
    appPtr.reset();
    appPtr = std::make_unique<engine::App>(
        testing_support::QuietConfig("steps", GameRegistry(), HF_ASSETS_DIR));
    physics::InstallPhysics(*appPtr);
  }

  engine::GameObject* Box(const char* name, const char* tag, const Vector3& pos,
                          const Vector3& size) {
    engine::GameObject* o = app().CreateGameObject(name);
    o->SetTag(tag);
    o->transform().SetPosition(pos);
    o->AddComponent<physics::BoxCollider>()->SetSize(size);
    return o;
  }
  // Half a unit below zero and one unit thick, so its top lies at y = 0. It is wide enough that no
  // case walks off: the fastest covers about 20 units in 2 seconds.
  void Floor(const char* tag) { Box("Floor", tag, {0, -0.5f, 0}, {200, 1, 200}); }

  // Loads the clips prefix1 to prefix3, for instance StepWood1 to StepWood3. A clip that can't be
  // loaded fails the test but is still added as null, so the list always has three entries.
  FootSteps::Clips Clips(const std::string& prefix) {
    FootSteps::Clips out;
    for (int i = 1; i <= 3; ++i) {
      auto* clip = app().resources().Load<engine::AudioClip>(prefix + std::to_string(i));
      EXPECT_NE(clip, nullptr) << prefix << i;
      out.push_back(clip);
    }
    return out;
  }

  // The player's body with the footsteps as the template wires them.
  void AddPlayer(const Vector3& speed) {
    engine::AppScope scope(app());
    engine::GameObject* player = app().CreateGameObject("Player");
    player->transform().SetPosition({0, 1.08f, 0});
    cc = player->AddComponent<physics::CharacterController>();
    fps = player->AddComponent<FPSController>();
    fps->SetEnabled(false);  // only read here
    auto* source = player->AddComponent<engine::AudioSource>();
    steps = player->AddComponent<FootSteps>();
    steps->concrete = Clips("StepConcrete");
    steps->grass = Clips("StepGrass");
    steps->wood = Clips("StepWood");
    steps->dirt = Clips("StepDirt");
    steps->metal = Clips("StepMetal");
    steps->soundsGO = source;
    steps->cc = cc;
    steps->fpscontroller = fps;
    driver = player->AddComponent<Driver>();
    driver->speed = speed;
  }

  // Keeps only the sounds whose source is the object named Player, in the order they were played
  // since the App began or its audio was last cleared.
  std::vector<Step> Steps() const {
    std::vector<Step> out;
    for (const engine::AudioPlay& p : app().audio().plays()) {
      if (p.source == "Player") out.push_back({p.time, p.clip, p.volume});
    }
    return out;
  }
  void Run(float seconds) {
    // Rounded, because a float quotient just below a whole number would otherwise lose a tick: 2
    // seconds are 100 ticks.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) app().Tick(kFrame);
  }

  std::unique_ptr<engine::App> appPtr;
  engine::App& app() const { return *appPtr; }
  physics::CharacterController* cc = nullptr;
  FPSController* fps = nullptr;
  FootSteps* steps = nullptr;
  Driver* driver = nullptr;
};

TEST_F(FootStepsApp, StepsFollowTheSurfaceTagAndTheGaitOfTheSpeed) {
  // The speeds close in on the limits between the gaits: 4 is a crouch and 6 a walk, the diagonal
  // of 6 and 6 is about 8.49 and still a walk, and 9.5 is a run. The posture matters only for
  // swimming, which is silent.
  struct Case {
    const char* what;
    const char* floor;
    Vector3 speed;
    int posture;
    const char* clips;  // clip name prefix, or "" for silence
    float volume, length;
  } cases[] = {
      {"walking on concrete", "Concrete", {6, 0, 0}, 0, "StepConcrete", 0.3f, 0.45f},
      {"walking on untagged ground", "Untagged", {0, 0, 6}, 0, "StepConcrete", 0.3f, 0.45f},
      {"a full diagonal is still walking", "Concrete", {6, 0, 6}, 0, "StepConcrete", 0.3f, 0.45f},
      {"running on grass", "Grass", {10, 0, 0}, 0, "StepGrass", 0.3f, 0.25f},
      {"crouching speed on wood", "Wood", {4, 0, 0}, 1, "StepWood", 0.2f, 0.75f},
      {"the gait follows speed, not posture", "Wood", {4, 0, 0}, 0, "StepWood", 0.2f, 0.75f},
      {"walking on dirt", "Dirt", {-7, 0, 0}, 0, "StepDirt", 0.3f, 0.45f},
      {"running on metal", "Metal", {9.5f, 0, 0}, 0, "StepMetal", 0.3f, 0.25f},
      {"a floor of no surface", "Sand", {6, 0, 0}, 0, "", 0, 0},
      {"standing still on concrete", "Concrete", {0, 0, 0}, 0, "", 0, 0},
      {"shuffling at walking pace 0.4", "Concrete", {0.4f, 0, 0}, 0, "", 0, 0},
      {"swimming", "Concrete", {6, 0, 0}, 2, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    engine::AppScope scope(app());
    Floor(c.floor);
    AddPlayer(c.speed);
    // The movement controller is disabled, so it does not overwrite the posture set here.
    fps->state = c.posture;
    Run(2);
    std::vector<Step> heard = Steps();
    if (std::string(c.clips).empty()) {
      // front() is reached only when the expectation fails, and then the list is not empty.
      EXPECT_TRUE(heard.empty()) << heard.front().clip;
      continue;
    }
    // Two steps are the least that give the loop below a gap to measure.
    ASSERT_GE(heard.size(), 2u);
    for (std::size_t i = 0; i < heard.size(); ++i) {
      // A prefix test: any of the surface's three clips will do, so the choice among them is left
      // open.
      EXPECT_EQ(heard[i].clip.rfind(c.clips, 0), 0u) << heard[i].clip;
      EXPECT_FLOAT_EQ(heard[i].volume, c.volume);
      // Each step is followed by the gait's silence, and then the next touch steps.
      if (i > 0) {
        double gap = heard[i].time - heard[i - 1].time;
        // For a walk the gap must lie between 0.45 and 0.49 seconds. The silence can end only on a
        // tick and the next contact has to come after it, hence the two frames of slack; the 1e-4
        // is for rounding.
        EXPECT_GE(gap, c.length - 1e-4);
        EXPECT_LE(gap, c.length + 2 * kFrame + 1e-4);
      }
    }
  }
}

TEST_F(FootStepsApp, EachStepRoutinePlaysItsSurfaceAtItsGaitAndThenKeepsSilent) {
  struct Gait {
    const char* name;
    float volume, length;
  } gaits[] = {{"Crouch", 0.2f, 0.75f}, {"Walk", 0.3f, 0.45f}, {"Run", 0.3f, 0.25f}};
  for (const char* surface : {"Concrete", "Grass", "Wood", "Dirt", "Metal"}) {
    for (const Gait& g : gaits) {
      // Builds the routine's name from its parts, as in WalkOnMetal. The fifteen routines are
      // started by name, so renaming one breaks this test at run time and not when it is compiled.
      std::string routine = std::string(g.name) + "On" + surface;
      SCOPED_TRACE(routine);
      Reset();
      engine::AppScope scope(app());
      AddPlayer({0, 0, 0});
      driver->SetEnabled(false);  // no touches: only the routine sounds
      steps->StartCoroutine(routine);
      // No tick has run yet, so the routine must play its sound before its first wait.
      std::vector<Step> heard = Steps();
      ASSERT_EQ(heard.size(), 1u);
      EXPECT_EQ(heard[0].clip.rfind(std::string("Step") + surface, 0), 0u) << heard[0].clip;
      EXPECT_FLOAT_EQ(heard[0].volume, g.volume);
      EXPECT_FALSE(steps->step);
      // For a walk, 0.43 seconds round to 21 or 22 ticks, at most 0.44 seconds and still within
      // the silence of 0.45. Two more ticks make at least 0.46, by which time steps must be
      // allowed again.
      Run(g.length - kFrame);
      EXPECT_FALSE(steps->step);
      Run(2 * kFrame);
      EXPECT_TRUE(steps->step);
    }
  }
}

TEST_F(FootStepsApp, OnlyFloorsMakeSteps) {
  engine::AppScope scope(app());
  Floor("Sand");
  // Buried below the floor, where the player never touches it. It only lends its tag and collider
  // to the contacts made by hand below.
  engine::GameObject* slab = Box("Slab", "Metal", {0, -5, 0}, {1, 1, 1});
  AddPlayer({6, 0, 0});
  Run(0.2f);  // walking, grounded, on a floor that sounds of nothing
  ASSERT_TRUE(cc->isGrounded());
  ASSERT_TRUE(Steps().empty());
  struct Case {
    float normalY;
    bool step;
  } cases[] = {{1, true}, {0.7f, true}, {0.31f, true}, {0.3f, false}, {0, false}, {-1, false}};
  // The limit on the normal's height is strict: 0.31 sounds and 0.3 does not. Walls at 0 and
  // ceilings at -1 fall on the silent side.
  for (Case c : cases) {
    SCOPED_TRACE(c.normalY);
    app().audio().Clear();
    steps->StopAllCoroutines();
    // A step in the previous case left its routine waiting and further steps blocked. Without
    // stopping it and allowing steps again, a later case would be silent whatever its normal.
    steps->step = true;
    physics::ControllerColliderHit hit;
    hit.collider = slab->GetComponent<physics::BoxCollider>();
    hit.controller = cc;
    // The x part makes up the rest of a unit vector: for a height of 0.3 it is about 0.954.
    hit.normal = Vector3(std::sqrt(1 - c.normalY * c.normalY), c.normalY, 0);
    hit.moveDirection = Vector3(1, 0, 0);
    steps->OnControllerColliderHit(hit);
    // The surface is remembered even when the contact is too steep to sound.
    EXPECT_EQ(steps->curMat, "Metal");
    EXPECT_EQ(Steps().size(), c.step ? 1u : 0u);
  }
}

TEST_F(FootStepsApp, WalkingAlongAWallIsSilentOnASilentFloor) {
  // The wall is concrete in both runs. On sand any step could only have come from the wall, while
  // the concrete floor shows that the same walk does sound when the floor has a surface.
  for (const char* floor : {"Sand", "Concrete"}) {
    SCOPED_TRACE(floor);
    Reset();
    engine::AppScope scope(app());
    Floor(floor);
    Box("Wall", "Concrete", {1.5f, 1.5f, 0}, {1, 3, 100});
    AddPlayer({6, 0, 6});  // into the wall, sliding along it
    Run(1);
    // The wall's near face is at x = 1, so the player must stop short of it. Free movement along z
    // would cover about 6 units in the second, and more than 4 shows that the player slid on and
    // did not stick.
    EXPECT_LT(cc->transform().position().x, 1.0f);
    EXPECT_GT(cc->transform().position().z, 4.0f);
    EXPECT_EQ(steps->curMat.empty(), false);
    if (std::string(floor) == "Sand") {
      EXPECT_TRUE(Steps().empty());
    } else {
      EXPECT_FALSE(Steps().empty());
    }
  }
}

TEST_F(FootStepsApp, LightLooseBodiesArePushedAlongTheGround) {
  // The crate reaches from x = 1.5 to 2.5. At 2 units a second for 1.5 seconds the player would
  // walk 3 units, far enough to meet it. A mass of 9.9 is still pushed and 10 is not, so the limit
  // itself counts as heavy.
  struct Case {
    const char* what;
    float mass;
    bool kinematic;
    bool pushed;
  } cases[] = {
      {"a light crate", 2, false, true},
      {"just under the limit", 9.9f, false, true},
      {"a heavy crate", 10, false, false},
      {"a kinematic crate", 2, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    engine::AppScope scope(app());
    Floor("Concrete");
    engine::GameObject* crate = Box("Crate", "Wood", {2, 0.5f, 0}, {1, 1, 1});
    auto* body = crate->AddComponent<physics::Rigidbody>();
    body->SetMass(c.mass);
    body->SetIsKinematic(c.kinematic);
    AddPlayer({2, 0, 0});
    Run(1.5f);
    Vector3 at = crate->transform().position();
    if (c.pushed) {
      EXPECT_GT(at.x, 2.5f);
    } else {
      EXPECT_NEAR(at.x, 2, 0.01f);
    }
    EXPECT_NEAR(at.z, 0, 0.01f);
    EXPECT_LT(at.y, 0.6f);  // along the ground, not up
  }
}

// A player object with the paced footsteps, on its own or as another client's copy.
class PacedSteps : public ::testing::Test {
 protected:
  PacedSteps() : app(testing_support::QuietConfig("paced", GameRegistry(), HF_ASSETS_DIR)) {}

  void Make(bool remote, std::vector<IntervalData> intervals) {
    engine::AppScope scope(app);
    engine::GameObject* player = app.CreateGameObject("Player");
    // Inactive until the clips, the source and the intervals are in place, so that the object is
    // never active half wired.
    player->SetActive(false);
    // A network view outside a room is nobody's own: the copy is another client's.
    if (remote) player->AddComponent<net::NetworkView>();
    fps = player->AddComponent<FPSController>();
    fps->SetEnabled(false);
    sync = player->AddComponent<PlayerSync>();
    auto* source = player->AddComponent<engine::AudioSource>();
    paced = player->AddComponent<PlayerFootSteeps>();
    paced->audioSource = source;
    for (int i = 1; i <= 4; ++i) {
      paced->stepClips.push_back(
          app.resources().Load<engine::AudioClip>("PlayerStep" + std::to_string(i)));
    }
    paced->intervalData = std::move(intervals);
    player->SetActive(true);
  }
  static std::vector<IntervalData> Paces() {
    // The third value is the distance between steps and the fourth the speed of the cycle: a walk
    // steps every 0.5 / 1 = 0.5 seconds, a crouch every 0.3 / 0.5 = 0.6. Idle has no record.
    return {{"Walk", MoveState::Walk, 0.5f, 1}, {"Crouch", MoveState::Crouch, 0.3f, 0.5f}};
  }
  void Owner(bool moving, bool grounded, int posture) {
    // Standing still keeps a downward part of -2, so the owner must be judged by the horizontal
    // movement alone.
    fps->moveDirection = moving ? Vector3(0, 0, 6) : Vector3(0, -2, 0);
    fps->grounded = grounded;
    fps->state = posture;
  }
  void Streamed(bool walk, bool grounded, bool crouch) {
    sync->walkNetwork = walk;
    sync->groundedNetwork = grounded;
    sync->crouchNetwork = crouch;
  }
  // Gives the times of all sounds so far, and checks on the way that each is one of the player's
  // step clips at full volume.
  std::vector<double> Heard() {
    std::vector<double> out;
    for (const engine::AudioPlay& p : app.audio().plays()) {
      EXPECT_EQ(p.clip.rfind("PlayerStep", 0), 0u);
      EXPECT_EQ(p.volume, 1);
      out.push_back(p.time);
    }
    return out;
  }
  void Run(float seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) app.Tick(kFrame);
  }

  engine::App app;
  FPSController* fps = nullptr;
  PlayerSync* sync = nullptr;
  PlayerFootSteeps* paced = nullptr;
};

TEST_F(PacedSteps, TheOwnerReadsTheControllerAndOtherCopiesTheStream) {
  // In each row the source that should be ignored says something else. The owner in the air, for
  // one, has stream flags that claim a walk on the ground, so reading the wrong source gives a
  // wrong state.
  struct Case {
    const char* what;
    bool remote;
    bool moving, grounded;
    int posture;
    bool walkNet, groundedNet, crouchNet;
    MoveState state;
  } cases[] = {
      {"owner walking", false, true, true, 0, false, false, false, MoveState::Walk},
      {"owner crouching", false, true, true, 1, false, false, false, MoveState::Crouch},
      {"owner swimming moves as a walk", false, true, true, 2, false, false, false,
       MoveState::Walk},
      {"owner in the air", false, true, false, 0, true, true, false, MoveState::Idle},
      {"owner standing", false, false, true, 1, true, true, true, MoveState::Idle},
      {"copy walking", true, false, false, 0, true, true, false, MoveState::Walk},
      {"copy crouching", true, false, false, 0, true, true, true, MoveState::Crouch},
      {"copy in the air", true, true, true, 0, true, false, false, MoveState::Idle},
      {"copy standing", true, true, true, 1, false, true, true, MoveState::Idle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.remote, Paces());
    Owner(c.moving, c.grounded, c.posture);
    Streamed(c.walkNet, c.groundedNet, c.crouchNet);
    app.Tick(kFrame);
    EXPECT_EQ(paced->moveState, c.state);
    // This fixture keeps one App for the whole table, so each case removes its player before the
    // next is made.
    app.Destroy(&paced->gameObject());
  }
}

TEST_F(PacedSteps, StepsComeAtTheStatesIntervalAndTheCycleKeepsItsPlaceWhenIdle) {
  Make(false, Paces());
  Owner(true, true, 0);
  double start = app.clock().timeAsDouble();
  Run(2);
  // Walking: 1 unit a second, a step every 0.5 units, the first at once.
  std::vector<double> heard = Heard();
  // With gaps of 0.52 the steps fall at about 0.02, 0.54, 1.06 and 1.58 seconds; a fifth would
  // come at 2.10, after the run has ended.
  ASSERT_EQ(heard.size(), 4u);
  EXPECT_NEAR(heard[0] - start, kFrame, 1e-4);
  // The gap is 0.5 seconds plus up to a tick, as a step can sound only on a frame. The tolerance
  // allows one tick either way.
  for (std::size_t i = 1; i < heard.size(); ++i) EXPECT_NEAR(heard[i] - heard[i - 1], 0.52, 0.021);

  // Standing still keeps the cycle where it is...
  float cycle = paced->stepCycle, next = paced->nextStep;
  Owner(false, true, 0);
  Run(1);
  EXPECT_EQ(paced->stepCycle, cycle);
  EXPECT_EQ(paced->nextStep, next);
  EXPECT_EQ(Heard().size(), 4u);
  // ...so the first step after the pause comes when the cycle passes the old mark.
  Owner(true, true, 0);
  double resumed = app.clock().timeAsDouble();
  Run(1);
  heard = Heard();
  ASSERT_GE(heard.size(), 5u);
  // The walking cycle moves 1 unit a second, so the distance left to the old mark is also the time
  // to wait in seconds. A cycle reset by the pause would step at once or after a full interval
  // instead.
  EXPECT_NEAR(heard[4] - resumed, next - cycle, 0.021);

  // Crouching paces by its own record: half a unit a second, every 0.3 units.
  app.audio().Clear();
  Owner(true, true, 1);
  Run(2.5f);
  heard = Heard();
  ASSERT_GE(heard.size(), 3u);
  // 0.3 units at half a unit a second are 0.6 seconds, plus a tick as for the walk. The first gap
  // after the change of pace is left out.
  for (std::size_t i = 2; i < heard.size(); ++i) EXPECT_NEAR(heard[i] - heard[i - 1], 0.62, 0.021);
}

TEST_F(PacedSteps, AStateWithoutARecordLogsEveryFrameAndStaysSilent) {
  Make(true, {{"Walk", MoveState::Walk, 0.5f, 1}});
  Streamed(true, true, true);
  Run(0.2f);
  // 0.2 seconds are 10 ticks, with one error in each.
  EXPECT_EQ(app.log().Count(engine::LogLevel::Error, "Interval footsteep not found"), 10u);
  EXPECT_TRUE(Heard().empty());
  // Without a record the cycle must not move either, so the walk that follows starts from 0.
  EXPECT_EQ(paced->stepCycle, 0);
  // A walk has its record: no more errors, and steps.
  Streamed(true, true, false);
  Run(0.2f);
  EXPECT_EQ(app.log().Count(engine::LogLevel::Error, "Interval footsteep not found"), 10u);
  // The first step comes at once and the next is half a second away, so 0.2 seconds hold just one.
  EXPECT_EQ(Heard().size(), 1u);
  // Asking for a state without a record gives one with a speed of 0, which would not move the
  // cycle.
  EXPECT_EQ(paced->GetInterval(MoveState::Idle).stepSpeed, 0);
}

}  // namespace
}  // namespace hf::testing
