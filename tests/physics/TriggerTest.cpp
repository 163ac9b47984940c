#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "physics/Physics.h"

namespace hf::physics {
namespace {

using engine::GameObject;
using engine::Vector3;
using testing::PhysicsScene;
using Journal = std::vector<std::string>;

// Writes "<own object> enter|exit <other object>" for every trigger event it receives.
class TriggerLog : public engine::Component {
 public:
  explicit TriggerLog(Journal* journal) : journal_(journal) {}
  void OnTriggerEnter(Collider& other) override { Note("enter", other); }
  void OnTriggerExit(Collider& other) override { Note("exit", other); }
  // Marks the start of a step in the journal, which lets a test check the order of events against
  // the fixed update; the other tests filter these lines out.
  void FixedUpdate() override { journal_->push_back(name() + " fixed"); }

 private:
  void Note(const char* what, Collider& other) {
    journal_->push_back(name() + " " + what + " " + other.gameObject().name());
  }
  // Borrowed, so the journal must outlive the component. The tests declare the journal before the
  // scene, which means it is destroyed after it.
  Journal* journal_;
};

// Builds a trigger box with a journal. It gets no body, so on its own it is static.
GameObject* Zone(PhysicsScene& s, const std::string& name, const Vector3& at, const Vector3& size,
                 Journal* journal) {
  GameObject* o = s.Box(name, at, size);
  o->GetComponent<BoxCollider>()->SetIsTrigger(true);
  o->AddComponent<TriggerLog>(journal);
  return o;
}

// Keeps the order of the remaining lines. The fragment is matched anywhere in a line, so an object
// with "fixed" in its name would lose its events too.
Journal Without(const Journal& j, const std::string& fragment) {
  Journal out;
  for (auto& line : j) {
    if (line.find(fragment) == std::string::npos) out.push_back(line);
  }
  return out;
}

TEST(Trigger, ABodyFallingThroughReportsEntryAndExitOnceToBoth) {
  Journal j;
  PhysicsScene s;
  s.Floor(0);
  // Spans y from 4 to 6, wholly below the ball's start at 9 and above the floor, so the ball
  // enters and leaves it completely.
  Zone(s, "Zone", {0, 5, 0}, {4, 2, 4}, &j);
  GameObject* ball = s.Sphere("Ball", {0, 9, 0}, 0.25f);
  ball->AddComponent<Rigidbody>();
  ball->AddComponent<TriggerLog>(&j);
  s.Steps(200);  // through the zone and at rest on the floor
  // For each event the trigger's object is told first and the other object second.
  EXPECT_EQ(Without(j, "fixed"),
            (Journal{"Zone enter Ball", "Ball enter Zone", "Zone exit Ball", "Ball exit Zone"}));
  EXPECT_NEAR(ball->transform().position().y, 0.25f, 0.02f);  // triggers do not block
}

TEST(Trigger, EventsArriveAfterTheStepThatFoundThem) {
  Journal j;
  PhysicsScene s;
  Zone(s, "Zone", {0, 0, 0}, {2, 2, 2}, &j);
  GameObject* ball = s.Sphere("Ball", {0, 0.5f, 0}, 0.25f);
  // Keeps the ball at y = 0.5, inside the zone's -1 to 1, for the whole test.
  ball->AddComponent<Rigidbody>()->SetUseGravity(false);
  s.Steps(1);
  // The order matters: the fixed update comes first, then the physics step finds the overlap, and
  // the event arrives before the step call returns.
  EXPECT_EQ(j, (Journal{"Zone fixed", "Zone enter Ball"}));
  s.Steps(3);  // still inside: nothing new but the fixed updates
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone enter Ball"}));
}

// Both listeners are disabled before the first step, yet the zone's journal must fill and the
// sleeper must be able to enable itself from its handler.
TEST(Trigger, DisabledComponentsHearTooSoThatTheyCanWakeThemselves) {
  struct Sleeper : engine::Component {
    void OnTriggerEnter(Collider&) override { SetEnabled(true); }
  };
  Journal j;
  PhysicsScene s;
  Zone(s, "Zone", {0, 0, 0}, {2, 2, 2}, &j)->GetComponent<TriggerLog>()->SetEnabled(false);
  GameObject* ball = s.Sphere("Ball", {0, 3, 0}, 0.25f);
  ball->AddComponent<Rigidbody>();
  auto* sleeper = ball->AddComponent<Sleeper>();
  sleeper->SetEnabled(false);
  // 1.6 s of falling is over 12 units, and there is no floor, so the ball is far below the zone by
  // the end.
  s.Steps(80);  // through and out below
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone enter Ball", "Zone exit Ball"}));
  EXPECT_TRUE(sleeper->enabled());
}

TEST(Trigger, AControllerWalkingThroughAVolumeEntersAndLeavesOnce) {
  Journal j;
  PhysicsScene s;
  s.Floor(0);
  Zone(s, "Ladder", {3, 1.5f, 0}, {1, 3, 2}, &j);
  CharacterController* cc = s.Walker({0, 0.08f, 0}, "Player");
  cc->gameObject().AddComponent<TriggerLog>(&j);
  for (int i = 0; i < 150; ++i) {
    // The small downward part keeps the controller on the floor. 150 moves of 0.05 cover 7.5
    // units, past the ladder, which spans x from 2.5 to 3.5.
    cc->Move({0.05f, -0.05f, 0});
    s.Steps(1);
  }
  EXPECT_GT(cc->transform().position().x, 6);
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Ladder enter Player", "Player enter Ladder",
                                          "Ladder exit Player", "Player exit Ladder"}));
}

TEST(Trigger, ATriggerWithABodyEntersTheFloor) {
  // A grenade: a body whose only collider is a trigger falls onto static scenery; it
  // reacts by stopping (turning kinematic), which must not disturb the step.
  struct Grenade : engine::Component {
    Journal* j = nullptr;
    void OnTriggerEnter(Collider& other) override {
      j->push_back("boom on " + other.gameObject().name());
      // Changes the body in the middle of event delivery. The other object's event for the same
      // pair must still arrive afterwards.
      GetComponent<Rigidbody>()->SetIsKinematic(true);
      // Queries the world from within a handler, so the world has to be usable while events are
      // being delivered.
      hits = Physics::OverlapSphere(transform().position(), 3).size();
    }
    std::size_t hits = 0;
  };
  Journal j;
  PhysicsScene s;
  GameObject* floor = s.Floor(0);
  floor->AddComponent<TriggerLog>(&j);
  GameObject* g = s.Sphere("Grenade", {0, 2, 0}, 0.2f);
  g->GetComponent<SphereCollider>()->SetIsTrigger(true);
  g->AddComponent<Rigidbody>();
  auto* grenade = g->AddComponent<Grenade>();
  // Set before the first step, because the handler writes through this pointer without checking
  // it.
  grenade->j = &j;
  s.Steps(100);
  // The trigger's own object hears first.
  EXPECT_EQ(Without(j, "fixed"), (Journal{"boom on Floor", "Floor enter Grenade"}));
  EXPECT_GT(g->transform().position().y, 0);
  // The centre is less than one radius above the floor, so the two overlap. The ball falls about
  // 0.12 per step at this point, so it stops somewhere between roughly 0.08 and 0.2.
  EXPECT_LT(g->transform().position().y, 0.2f);
  EXPECT_EQ(grenade->hits, 2u);  // the floor and the grenade itself
}

// None of the three has a body or a controller. The crate lies inside both zones and the zones
// overlap each other, which covers static against trigger and trigger against trigger.
TEST(Trigger, StaticCollidersInsideAStaticTriggerReportNothing) {
  Journal j;
  PhysicsScene s;
  Zone(s, "Zone", {0, 0, 0}, {4, 4, 4}, &j);
  s.Box("Crate", {0, 0, 0}, {1, 1, 1})->AddComponent<TriggerLog>(&j);
  Zone(s, "Overlapping", {1, 0, 0}, {4, 4, 4}, &j);
  s.Steps(10);
  EXPECT_EQ(Without(j, "fixed"), Journal{});
}

TEST(Trigger, AStaticTriggerCountsWhatABodyHoldsOnlyWhereTheShapesMeet) {
  // The zone spans -1 to 1 on each axis. A ball off its edge by the corner meets its
  // bounds, not its shape, and counts for nothing; nor does a ball without a body.
  struct Case {
    const char* what;
    Vector3 at;          // of a ball of radius 0.25
    bool body;           // held by a body without gravity
    bool ballIsTrigger;  // the ball's collider is a trigger itself
    Journal expected;
  };
  const Journal inside = {"Zone enter Ball", "Ball enter Zone"};
  const std::vector<Case> cases = {
      {"a body's ball reaching in", {1.2f, 0, 0}, true, false, inside},
      {"a body's trigger reaching in", {1.2f, 0, 0}, true, true, inside},
      {"a body's ball reaching the corner", {1.15f, 1.15f, 0}, true, false, inside},
      {"a ball without a body reaching in", {1.2f, 0, 0}, false, false, {}},
      {"a body's ball by the corner", {1.2f, 1.2f, 0}, true, false, {}},
      {"a body's trigger by the corner", {1.2f, 1.2f, 0}, true, true, {}},
      {"a body's ball far off", {3, 0, 0}, true, false, {}},
  };
  for (const Case& c : cases) {
    Journal j;
    PhysicsScene s;
    Zone(s, "Zone", {0, 0, 0}, {2, 2, 2}, &j);
    GameObject* ball = s.Sphere("Ball", c.at, 0.25f);
    ball->AddComponent<TriggerLog>(&j);
    ball->GetComponent<SphereCollider>()->SetIsTrigger(c.ballIsTrigger);
    if (c.body) ball->AddComponent<Rigidbody>()->SetUseGravity(false);
    s.Steps(3);
    EXPECT_EQ(Without(j, "fixed"), c.expected) << c.what;
  }
}

// A controller standing inside a trigger, both with journals.
class Occupied : public ::testing::Test {
 protected:
  // The one step delivers the entry, and clearing the journal lets each test see only what it
  // causes itself. The check is fatal, so a test doesn't run from a wrong starting state.
  void SetUp() override {
    Zone(s, "Zone", {0, 1, 0}, {4, 4, 4}, &j);
    cc = s.Walker({0, 0, 0}, "Player");
    cc->gameObject().AddComponent<TriggerLog>(&j);
    s.Steps(1);
    ASSERT_EQ(Without(j, "fixed"), (Journal{"Zone enter Player", "Player enter Zone"}));
    j.clear();
  }
  // Must stay above the scene: members are destroyed in reverse order, and components in the scene
  // point at the journal.
  Journal j;
  PhysicsScene s;
  CharacterController* cc = nullptr;
};

TEST_F(Occupied, DeactivatingTheOccupantTellsOnlyTheTrigger) {
  // Deactivates the whole object, so its own components don't hear the exit, unlike the case where
  // only the collider is disabled. After reactivation the pair counts as new and both sides hear
  // the entry.
  cc->gameObject().SetActive(false);
  s.Steps(3);
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone exit Player"}));
  j.clear();
  cc->gameObject().SetActive(true);
  s.Steps(1);
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone enter Player", "Player enter Zone"}));
}

TEST_F(Occupied, DisablingEitherColliderEndsThePairForBoth) {
  cc->SetEnabled(false);
  s.Steps(2);
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone exit Player", "Player exit Zone"}));
  j.clear();
  cc->SetEnabled(true);
  // This step is needed to register the entry again; the journal isn't cleared afterwards, so the
  // last check covers both the entry and the exit.
  s.Steps(1);
  s.app.Find("Zone")->GetComponent<BoxCollider>()->SetEnabled(false);
  s.Steps(2);
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone enter Player", "Player enter Zone",
                                          "Zone exit Player", "Player exit Zone"}));
}

// Overlaps are compared from step to step and not at the moment of the switch, so a change undone
// before the next step leaves no trace.
TEST_F(Occupied, DisabledAndReenabledWithinOneStepStaysInside) {
  cc->SetEnabled(false);
  cc->SetEnabled(true);
  s.Steps(2);
  EXPECT_EQ(Without(j, "fixed"), Journal{});
}

TEST_F(Occupied, ADestroyedOccupantEndsSilently) {
  s.app.Destroy(&cc->gameObject());
  // Neither side gets an exit, since the event would have to hand over a collider that no longer
  // exists.
  s.Steps(3);
  EXPECT_EQ(Without(j, "fixed"), Journal{});
  // The trigger is free for the next one.
  CharacterController* next = s.Walker({0, 0, 0}, "Next");
  s.Steps(1);
  // One line only, because the new controller carries no journal of its own.
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone enter Next"}));
  (void)next;
}

TEST_F(Occupied, AHandlerMayDestroyOrMoveThingsWhileEventsAreDelivered) {
  struct Bouncer : engine::Component {
    void OnTriggerEnter(Collider& other) override {
      other.transform().SetPosition({50, 1, 0});  // out at once
      // Has to come last: the collider passed in belongs to the object being destroyed and can't
      // be used after this.
      app().DestroyImmediate(&other.gameObject());
    }
  };
  // Added after the zone's journal, which therefore hears each entry before the object is
  // destroyed. The player's entry was delivered during set-up, so it isn't bounced.
  s.app.Find("Zone")->AddComponent<Bouncer>();
  s.Walker({0, 0, 1}, "First");
  s.Walker({0, 0, -1}, "Second");
  // Both newcomers enter in the first step, so destroying one must not lose the other's event.
  // Neither produces an exit line.
  s.Steps(3);
  // Each newcomer is seen entering by the zone's journal first, then destroyed before its
  // own components hear of it.
  EXPECT_EQ(Without(j, "fixed"), (Journal{"Zone enter First", "Zone enter Second"}));
  EXPECT_EQ(s.app.Find("First"), nullptr);
  EXPECT_EQ(s.app.Find("Second"), nullptr);
  EXPECT_NE(s.app.Find("Player"), nullptr);  // the bouncer only handles newcomers
}

}  // namespace
}  // namespace hf::physics
