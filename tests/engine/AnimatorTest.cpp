/*
 * Runs the engine's Animator on small state machines, most of them written as JSON inside the
 * tests, and checks states, times, events and log lines after counted frames. A test builds an
 * App, gives an object a controller, sets parameters, ticks the app and reads back the current
 * state. Animation events travel the other way: the animator calls methods that were registered by
 * name on the object's components, and these note the call with its frame number. Expected values
 * rest on a fixed frame length, mostly 0.1 s, so changing a state's length or a frame count shifts
 * the numbers after it. A controller must be set before parameters mean anything.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/animation/AnimationTypes.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/Avatar.h"
#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/FieldCodec.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {
namespace {

// Receives animation events and writes each as "name[ arg]@frame".
class Listener : public Component {
 public:
  // Calls in the order they arrived, from the start of the app or since a test last cleared the
  // list. The first Tick counts as frame 1, so "@1" marks the first frame.
  std::vector<std::string> calls;
  std::function<void(const std::string&)> onCall;  // lets a test react inside a handler

  void OnStep() { Note("OnStep"); }
  void OnCount(int n) { Note("OnCount " + std::to_string(n)); }
  void OnLabel(std::string s) { Note("OnLabel " + s); }

 private:
  // The call is recorded before the hook runs, so a hook that disables or rebinds the animator
  // still leaves its own event in the list.
  void Note(std::string what) {
    calls.push_back(what + "@" + std::to_string(app().clock().frameCount()));
    if (onCall) onCall(what);
  }
};

// Builds the registry once, on first use, and shares it between the apps of all tests that use
// Config() unchanged. An event name in the JSON reaches Listener only if it is registered here
// under that same name.
std::shared_ptr<const TypeRegistry> Registry() {
  static const std::shared_ptr<const TypeRegistry> registry = [] {
    auto r = std::make_shared<TypeRegistry>();
    RegisterEngineTypes(*r);
    r->AddComponent<Listener>("AnimTestListener")
        .AnimationEvent("OnStep", &Listener::OnStep)
        .AnimationEvent("OnCount", &Listener::OnCount)
        .AnimationEvent("OnLabel", &Listener::OnLabel);
    // From here on the registry is seen only through a pointer to const, so a test that needs
    // another component type has to build its own, as the shotgun test does.
    return std::shared_ptr<const TypeRegistry>(r);
  }();
  return registry;
}

AppConfig Config() {
  AppConfig c;
  c.echoLog = false;
  c.registry = Registry();
  // The two literals are joined by the compiler, so HF_TEST_ASSETS_DIR has to be defined as a
  // string literal. The tests that load RifleModel, BadLayer and UnknownParameter by name depend
  // on this folder.
  c.assetsDir = HF_TEST_ASSETS_DIR "/animation";
  return c;
}

// Reads a controller's fields from JSON text the way the asset loader does.
AnimatorController* MakeController(App& app, const std::string& name, std::string_view json,
                                   std::vector<std::string>* errors = nullptr) {
  auto c = std::make_unique<AnimatorController>();
  // The load context keeps only a pointer to this list, so it must live until ReadFields has
  // returned.
  std::vector<std::string> found;
  LoadContext lc;
  lc.app = &app;
  lc.resources = &app.resources();
  lc.registry = &app.registry();
  lc.file = name + ".json";
  lc.errors = &found;
  FieldReader reader(lc, "/fields");
  app.registry().ReadFields(*app.registry().Find<AnimatorController>(), c.get(), Json::parse(json),
                            reader, nullptr, c.get());
  // A caller that passes no list expects clean data, and each reading error then fails its test.
  // The controller is added to the resources either way. Faults that are found only when an
  // animator takes the controller do not show up here but in the app's log.
  if (errors) {
    *errors = found;
  } else {
    for (auto& e : found) ADD_FAILURE() << e;
  }
  // Ownership moves to the app's resources. The returned pointer is only borrowed and must not be
  // used after the app is gone.
  return static_cast<AnimatorController*>(app.resources().AddAsset(name, std::move(c)));
}

// An App with one object carrying a listener and an animator playing `json`.
struct Rig {
  // SetController comes last and already enters the default state, so State() can be asked before
  // any frame has run.
  explicit Rig(std::string_view json) : app(Config()) {
    object = app.CreateGameObject("Model");
    listener = object->AddComponent<Listener>();
    animator = object->AddComponent<Animator>();
    animator->SetController(MakeController(app, "Test", json));
  }
  // The layer's current state. During a blend that is still the source; the destination becomes
  // current when the blend is done. The name is copied, so the result can be kept across later
  // frames.
  std::string State(int layer = 0) const {
    return std::string(animator->GetCurrentAnimatorStateInfo(layer).name);
  }
  // Time in the state as a multiple of its length. It is not wrapped or capped: a looping state
  // 1.4 loops in gives 1.4, and a state that does not loop also counts on past 1.
  float Normalized(int layer = 0) const {
    return animator->GetCurrentAnimatorStateInfo(layer).normalizedTime;
  }
  // Each round is one whole app frame. With the default step, ten frames are one second of game
  // time at time scale 1.
  void Frames(int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) app.Tick(dt);
  }

  // The app owns the object and its components, so the three pointers below are borrowed and stay
  // valid only as long as this member does.
  App app;
  GameObject* object = nullptr;
  Listener* listener = nullptr;
  Animator* animator = nullptr;
};

// The order of the transitions is part of the data: Run stands before Walk because Walk's single
// condition also holds whenever Run's two do, and would hide it. No defaultState is given, so the
// first state, Idle, is the start. The default of 3 bullets meets neither "equals 8" nor "less
// than 1", which keeps Idle in place until a test changes something.
constexpr std::string_view kLocomotion = R"({
  "parameters": [
    {"name": "Shoot", "type": "Trigger"},
    {"name": "Walk", "type": "Bool"},
    {"name": "bullets", "type": "Int", "default": 3},
    {"name": "Speed", "type": "Float"}
  ],
  "layers": [{
    "name": "Base",
    "states": [
      {"name": "Idle", "loop": true, "length": 1},
      {"name": "Fire", "length": 0.3},
      {"name": "Walk", "loop": true, "length": 1},
      {"name": "Run", "loop": true, "length": 1},
      {"name": "Full", "tag": "Reload", "length": 1},
      {"name": "Empty", "length": 1}
    ],
    "transitions": [
      {"from": "Idle", "to": "Fire", "conditions": [{"parameter": "Shoot"}]},
      {"from": "Fire", "to": "Idle", "hasExitTime": true},
      {"from": "Idle", "to": "Run",
       "conditions": [{"parameter": "Walk"}, {"parameter": "Speed", "mode": "Greater", "threshold": 0.5}]},
      {"from": "Idle", "to": "Walk", "conditions": [{"parameter": "Walk"}]},
      {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "Walk", "mode": "IfNot"}]},
      {"from": "Idle", "to": "Full", "conditions": [{"parameter": "bullets", "mode": "Equals", "threshold": 8}]},
      {"from": "Idle", "to": "Empty", "conditions": [{"parameter": "bullets", "mode": "Less", "threshold": 1},
                                                    {"parameter": "bullets", "mode": "NotEqual", "threshold": -1}]}
    ]
  }]
})";

// Each case starts in Idle, sets parameters and runs one frame. All conditions of a transition
// must hold together, and among the transitions that hold, the first in the data is taken.
TEST(Animator, ConditionsPickTheFirstTransitionThatHoldsInDataOrder) {
  struct Case {
    const char* what;
    std::function<void(Animator&)> set;
    const char* state;
  };
  // The bullets cases show how conditions combine: 0 is less than 1 and not -1, so Empty is
  // entered; -1 is less than 1 but fails the second condition, so Idle stays; 7 misses "equals 8"
  // and is not below 1.
  const Case cases[] = {
      {"nothing set", [](Animator&) {}, "Idle"},
      {"trigger", [](Animator& a) { a.SetTrigger("Shoot"); }, "Fire"},
      {"bool", [](Animator& a) { a.SetBool("Walk", true); }, "Walk"},
      {"bool and float above",
       [](Animator& a) {
         a.SetBool("Walk", true);
         a.SetFloat("Speed", 0.6f);
       },
       "Run"},
      {"float at the threshold is not above it",
       [](Animator& a) {
         a.SetBool("Walk", true);
         a.SetFloat("Speed", 0.5f);
       },
       "Walk"},
      {"float alone", [](Animator& a) { a.SetFloat("Speed", 2.0f); }, "Idle"},
      {"int equal", [](Animator& a) { a.SetInteger("bullets", 8); }, "Full"},
      {"int not equal", [](Animator& a) { a.SetInteger("bullets", 7); }, "Idle"},
      {"int less and not equal", [](Animator& a) { a.SetInteger("bullets", 0); }, "Empty"},
      {"int less but equal to the excluded value", [](Animator& a) { a.SetInteger("bullets", -1); },
       "Idle"},
      {"trigger wins over later transitions",
       [](Animator& a) {
         a.SetTrigger("Shoot");
         a.SetBool("Walk", true);
       },
       "Fire"},
      {"a reset trigger is not seen",
       [](Animator& a) {
         a.SetTrigger("Shoot");
         a.ResetTrigger("Shoot");
       },
       "Idle"},
  };
  Rig rig(kLocomotion);
  for (const Case& c : cases) {
    // Puts the state and all parameters back to their defaults. Without it a bool or trigger left
    // from one case would steer the next, since all cases share one rig.
    rig.animator->Rebind();
    c.set(*rig.animator);
    // One frame is enough because these transitions have no duration and switch within the pass
    // that takes them.
    rig.Frames(1);
    EXPECT_EQ(rig.State(), c.state) << c.what;
  }
}

// A trigger stays set through frames and state changes until a transition that asks for it is
// taken. GetBool reads it without using it up.
TEST(Animator, TriggersWaitUntilATransitionConsumesThem) {
  Rig rig(kLocomotion);
  rig.animator->SetBool("Walk", true);
  rig.Frames(1);
  ASSERT_EQ(rig.State(), "Walk");
  rig.animator->SetTrigger("Shoot");  // nothing leaves Walk on "Shoot"
  rig.Frames(3);
  EXPECT_EQ(rig.State(), "Walk");
  EXPECT_TRUE(rig.animator->GetBool("Shoot"));
  rig.animator->SetBool("Walk", false);
  // This frame takes Walk to Idle and stops there. The trigger that Idle would accept is looked at
  // only in the next frame, so the layer makes one switch per pass here.
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Idle");
  EXPECT_TRUE(rig.animator->GetBool("Shoot"));
  rig.Frames(1);  // back in Idle, the waiting trigger is taken and used up
  EXPECT_EQ(rig.State(), "Fire");
  EXPECT_FALSE(rig.animator->GetBool("Shoot"));
  rig.Frames(3);  // Fire plays 0.3 s and returns by exit time
  EXPECT_EQ(rig.State(), "Idle");
  rig.Frames(2);
  EXPECT_EQ(rig.State(), "Idle");  // the trigger fired one shot only
}

TEST(Animator, ExitTimesAndBlendDurations) {
  Rig rig(R"({
    "parameters": [{"name": "Fire", "type": "Trigger"}, {"name": "Wave", "type": "Bool"}],
    "layers": [{
      "name": "Base", "defaultState": "Draw",
      "states": [
        {"name": "Draw", "length": 0.5},
        {"name": "Idle", "loop": true, "length": 1},
        {"name": "Fire", "length": 0.2},
        {"name": "Wave", "length": 1}
      ],
      "transitions": [
        {"from": "Draw", "to": "Idle", "hasExitTime": true, "exitTime": 1, "duration": 0.2},
        {"from": "Idle", "to": "Fire", "conditions": [{"parameter": "Fire"}]},
        {"from": "Fire", "to": "Idle", "hasExitTime": true},
        {"from": "Idle", "to": "Wave", "hasExitTime": true, "exitTime": 0.5, "conditions": [{"parameter": "Wave"}]}
      ]
    }]
  })");
  Animator& a = *rig.animator;
  EXPECT_EQ(rig.State(), "Draw");  // the default state is there before the first frame
  rig.Frames(4);
  EXPECT_EQ(rig.State(), "Draw");
  EXPECT_FLOAT_EQ(rig.Normalized(), 0.8f);
  EXPECT_FALSE(a.IsInTransition(0));
  EXPECT_FALSE(a.GetNextAnimatorStateInfo(0).valid());

  rig.Frames(1);  // Draw reaches its end: the blend to Idle starts, Draw stays current
  EXPECT_EQ(rig.State(), "Draw");
  EXPECT_FLOAT_EQ(rig.Normalized(), 1.0f);
  EXPECT_TRUE(a.IsInTransition(0));
  EXPECT_TRUE(a.GetNextAnimatorStateInfo(0).IsName("Idle"));
  EXPECT_FLOAT_EQ(a.GetNextAnimatorStateInfo(0).normalizedTime, 0.0f);
  // Draw is now 0.6 s in, and 0.6 / 0.5 gives 1.2. Idle has had its first 0.1 s.
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Draw");
  EXPECT_FLOAT_EQ(rig.Normalized(), 1.2f);  // the source plays on while it is blended out
  EXPECT_FLOAT_EQ(a.GetNextAnimatorStateInfo(0).normalizedTime, 0.1f);
  // Idle becomes current with the time it gained during the blend, 0.2, and does not start again
  // from 0.
  rig.Frames(1);  // 0.2 s of blending done
  EXPECT_EQ(rig.State(), "Idle");
  EXPECT_FLOAT_EQ(rig.Normalized(), 0.2f);
  EXPECT_FALSE(a.IsInTransition(0));

  a.SetTrigger("Fire");
  rig.Frames(1);  // no duration: the switch is made in the same pass
  // The frame that enters a state does not advance it, so Fire stands at 0 here although 0.1 s has
  // passed.
  EXPECT_EQ(rig.State(), "Fire");
  EXPECT_FLOAT_EQ(rig.Normalized(), 0.0f);
  EXPECT_FALSE(a.IsInTransition(0));
  // Fire is 0.2 s long, so the second frame ends it and enters Idle at 0. The five frames further
  // down therefore bring Idle to exactly 0.5.
  rig.Frames(2);
  EXPECT_EQ(rig.State(), "Idle");

  // An exit time below 1 on a looping state is tested once per loop, when the state
  // passes it: Wave set just as Idle passed 0.5 of a loop waits for 1.5.
  rig.Frames(5);
  ASSERT_EQ(rig.State(), "Idle");
  ASSERT_FLOAT_EQ(rig.Normalized(), 0.5f);
  a.SetBool("Wave", true);
  // Nine frames lead from 0.5 to 1.4, just short of the next crossing. The tenth reaches 1.5, and
  // only there do the exit time and the Wave condition hold together.
  rig.Frames(9);
  EXPECT_EQ(rig.State(), "Idle");
  EXPECT_FLOAT_EQ(rig.Normalized(), 1.4f);
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Wave");
}

// "Any" transitions are tested even during a blend and by default skip the state that is already
// current. The three "Any" entries differ in just that: Death and Hit may not restart themselves,
// Flinch may restart Hit.
TEST(Animator, AnyStateTransitionsInterruptBlendsAndKeepOffTheirOwnState) {
  Rig rig(R"({
    "parameters": [{"name": "Walk", "type": "Bool"}, {"name": "Death", "type": "Bool"},
                   {"name": "Hit", "type": "Trigger"}, {"name": "Flinch", "type": "Trigger"}],
    "layers": [{
      "name": "Body",
      "states": [
        {"name": "Idle", "loop": true, "length": 1, "events": [{"time": 0.25, "function": "OnLabel", "argument": "idle"}]},
        {"name": "Walk", "loop": true, "length": 1, "events": [{"time": 0.15, "function": "OnLabel", "argument": "walk"}]},
        {"name": "Hit", "length": 0.5},
        {"name": "Death", "length": 1}
      ],
      "transitions": [
        {"from": "Any", "to": "Death", "conditions": [{"parameter": "Death"}]},
        {"from": "Any", "to": "Hit", "conditions": [{"parameter": "Hit"}]},
        {"from": "Any", "to": "Hit", "canTransitionToSelf": true, "conditions": [{"parameter": "Flinch"}]},
        {"from": "Idle", "to": "Walk", "duration": 0.5, "conditions": [{"parameter": "Walk"}]},
        {"from": "Walk", "to": "Idle", "conditions": [{"parameter": "Walk", "mode": "IfNot"}]},
        {"from": "Hit", "to": "Idle", "hasExitTime": true}
      ]
    }]
  })");
  Animator& a = *rig.animator;
  a.SetBool("Walk", true);
  rig.Frames(2);
  ASSERT_TRUE(a.IsInTransition(0));
  a.SetBool("Walk", false);  // a state's own transitions wait while it is blended
  // In frame 3 Walk goes from 0.1 to 0.2 and passes its event at 0.15. Idle goes from 0.2 to 0.3
  // and passes its own at 0.25, but as the source of the blend it stays silent.
  rig.Frames(1);
  EXPECT_TRUE(a.IsInTransition(0));
  EXPECT_EQ(rig.State(), "Idle");
  // While blending, the destination raises its events and the source, though it plays
  // on past 0.25, raises none.
  EXPECT_EQ(rig.listener->calls, (std::vector<std::string>{"OnLabel walk@3"}));
  a.SetTrigger("Hit");  // but "Any" breaks into the blend
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Hit");
  EXPECT_FALSE(a.IsInTransition(0));

  // Two frames of a 0.5 s state give 0.4. The next frame makes it 0.6, which proves that the
  // second trigger did not restart Hit.
  rig.Frames(2);
  a.SetTrigger("Hit");  // no restart of the state it leads to: the trigger waits
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Hit");
  EXPECT_FLOAT_EQ(rig.Normalized(), 0.6f);
  EXPECT_TRUE(a.GetBool("Hit"));
  // The waiting trigger has to be cleared: "Any" to Hit is barred only while Hit itself is
  // current, so it would otherwise pull the animator out of Death further down.
  a.ResetTrigger("Hit");
  a.SetTrigger("Flinch");  // this one may restart it
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Hit");
  EXPECT_FLOAT_EQ(rig.Normalized(), 0.0f);

  a.SetBool("Death", true);
  rig.Frames(1);
  EXPECT_EQ(rig.State(), "Death");
  // Twenty frames of 0.1 s in a state of one second give 2.0. Death does not loop, yet its time
  // runs on, and any restart would show as a smaller number.
  rig.Frames(20);  // a bool holding true does not keep restarting the state
  EXPECT_EQ(rig.State(), "Death");
  EXPECT_FLOAT_EQ(rig.Normalized(), 2.0f);
}

// An event fires when the state's time reaches or passes it, once for each loop. The events are
// listed out of time order in the data on purpose: they are raised by time, not by position.
TEST(Animator, EventsFireOncePerCrossingEveryLoop) {
  Rig rig(R"({
    "parameters": [{"name": "Throw", "type": "Trigger"}],
    "layers": [{
      "name": "Base", "defaultState": "Loop",
      "states": [
        {"name": "Loop", "loop": true, "length": 0.5,
         "events": [{"time": 0.3, "function": "OnLabel", "argument": "mid"},
                    {"time": 0, "function": "OnCount", "argument": 0}]},
        {"name": "Throw", "length": 0.4,
         "events": [{"time": 0.2, "function": "OnStep"}, {"time": 0.4, "function": "OnCount", "argument": 4},
                    {"time": 0, "function": "OnLabel", "argument": "throw"}]},
        {"name": "Idle", "loop": true, "length": 1},
        {"name": "Spin", "loop": true, "length": 0.1, "events": [{"time": 0.05, "function": "OnStep"}]}
      ],
      "transitions": [
        {"from": "Any", "to": "Throw", "conditions": [{"parameter": "Throw"}]},
        {"from": "Throw", "to": "Idle", "hasExitTime": true}
      ]
    }]
  })");
  auto& calls = rig.listener->calls;
  // The loop lasts 0.5 s, or five frames. "mid" at 0.3 s falls on frames 3 and 8, and the event at
  // time 0 falls on entry in frame 1 and on the loop starts in frames 5 and 10.
  rig.Frames(10);  // 1 s of the loop: time 0 fires on entry and at every loop's start
  EXPECT_EQ(calls, (std::vector<std::string>{"OnCount 0@1", "OnLabel mid@3", "OnCount 0@5",
                                             "OnLabel mid@8", "OnCount 0@10"}));
  calls.clear();
  rig.animator->SetTrigger("Throw");
  // Throw is entered in frame 11 at time 0, so 0.2 s is frame 13 and 0.4 s is frame 15. The event
  // lying exactly on the state's end is still raised, although the same frame leaves for Idle.
  rig.Frames(10);  // entered by a transition: time 0 fires in the pass that enters it
  EXPECT_EQ(calls, (std::vector<std::string>{"OnLabel throw@11", "OnStep@13", "OnCount 4@15"}));
  EXPECT_EQ(rig.State(), "Idle");

  calls.clear();
  rig.animator->Play("Spin");
  // Spin lasts 0.1 s with its event at 0.05, so a step of 0.3 s passes it at 0.05, 0.15 and 0.25.
  // All three calls carry the same frame number.
  rig.app.Tick(0.3f);  // one long frame passes three loops
  EXPECT_EQ(calls, (std::vector<std::string>{"OnStep@21", "OnStep@21", "OnStep@21"}));
  EXPECT_EQ(rig.app.log().Count(LogLevel::Error), 0u);
}

// Two listeners on one object must both get each event. The four events cover a matching argument,
// one the method does not take, one of the wrong type and a name that nothing handles.
TEST(Animator, EventsReachEveryComponentWithTheirArgument) {
  Rig rig(R"({
    "layers": [{
      "name": "Base",
      "states": [{"name": "Start", "length": 1, "events": [
        {"time": 0, "function": "OnCount", "argument": 7},
        {"time": 0, "function": "OnStep", "argument": "not needed"},
        {"time": 0, "function": "OnCount", "argument": "seven"},
        {"time": 0, "function": "OnShells"}
      ]}]
    }]
  })");
  // Added after the controller was set: a component that joins later must receive events as well.
  auto* second = rig.object->AddComponent<Listener>();
  rig.Frames(1);
  // A method without parameters is called bare; one with the wrong type is not called.
  const std::vector<std::string> expected{"OnCount 7@1", "OnStep@1"};
  EXPECT_EQ(rig.listener->calls, expected);
  EXPECT_EQ(second->calls, expected);
  // A wrong argument is reported for each component that has the method, hence twice with two
  // listeners. A name without a receiver is reported once for the object.
  EXPECT_EQ(rig.app.log().Count(LogLevel::Error,
                                "AnimTestListener.OnCount of state 'Start' on 'Model' failed: "
                                "argument 1 has the wrong type (string)"),
            2u);
  EXPECT_EQ(rig.app.log().Count(LogLevel::Error,
                                "'OnShells' of state 'Start' on 'Model' has no receiver"),
            1u);
  rig.Frames(10);
  EXPECT_EQ(rig.listener->calls, expected);  // a state that does not loop raises them once
}

// A shotgun's reload: one shell per loop of the insert state, until the clip is full.
class Shotgun : public Component {
 public:
  // The gun's own count. The controller knows only its copy in "bullets", so each change made here
  // has to be passed on with SetInteger.
  int ammo = 5;
  // Set by the test between frames and cleared by the next Update, so one request starts one
  // reload.
  bool reloadNow = false;
  std::vector<std::string> seen;  // state queried after the animator pass, each frame

  // Runs before the animator pass, so the trigger is taken in the same frame. The count is sent
  // along so that the insert state compares the gun's real number and not an older one.
  void Update() override {
    if (!reloadNow) return;
    reloadNow = false;
    GetComponent<Animator>()->SetTrigger("Reload");
    GetComponent<Animator>()->SetInteger("bullets", ammo);
  }
  // Runs after the animator pass and notes the state that pass left behind; a star marks the
  // states tagged "Reload".
  void LateUpdate() override {
    auto info = GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0);
    seen.push_back(std::string(info.name) + (info.IsTag("Reload") ? "*" : ""));
  }
  // Called by the animator from inside its pass. The new count is compared when transitions are
  // next tested, in the following frame.
  void OnShotgunReload() {
    ++ammo;
    GetComponent<Animator>()->SetInteger("bullets", ammo);
  }
};

TEST(Animator, ShellInsertLoopLeavesWhenTheIntReachesTheClip) {
  // Shotgun is not in the shared registry, which is read-only, so this test registers it in one of
  // its own. The engine's types are needed here too, or the Animator and its controller would be
  // unknown to the app.
  auto reg = std::make_shared<TypeRegistry>();
  RegisterEngineTypes(*reg);
  reg->AddComponent<Shotgun>("Shotgun").AnimationEvent("OnShotgunReload",
                                                       &Shotgun::OnShotgunReload);
  AppConfig config = Config();
  // Has to happen before the App is built from this config.
  config.registry = reg;
  App app(config);
  GameObject* model = app.CreateGameObject("Shotgun");
  auto* gun = model->AddComponent<Shotgun>();
  auto* animator = model->AddComponent<Animator>();
  animator->SetController(MakeController(app, "ShotgunFP", R"({
    "parameters": [{"name": "Reload", "type": "Trigger"}, {"name": "bullets", "type": "Int"}],
    "layers": [{
      "name": "Base", "defaultState": "Idle",
      "states": [
        {"name": "Idle", "loop": true, "length": 1},
        {"name": "ReloadStart", "tag": "Reload", "length": 0.2},
        {"name": "Insert", "tag": "Reload", "loop": true, "length": 0.3,
         "events": [{"time": 0.2, "function": "OnShotgunReload"}]},
        {"name": "ReloadEnd", "tag": "Reload", "length": 0.2}
      ],
      "transitions": [
        {"from": "Idle", "to": "ReloadStart", "conditions": [{"parameter": "Reload"}]},
        {"from": "ReloadStart", "to": "Insert", "hasExitTime": true},
        {"from": "Insert", "to": "ReloadEnd", "conditions": [{"parameter": "bullets", "mode": "Greater", "threshold": 7}]},
        {"from": "ReloadEnd", "to": "Idle", "hasExitTime": true}
      ]
    }]
  })"));
  // One frame without a request, which gives the leading "Idle" in the list of seen states.
  app.Tick(0.1f);
  gun->reloadNow = true;
  for (int i = 0; i < 16; ++i) app.Tick(0.1f);
  // Insert is entered in frame 4 and its event falls 0.2, 0.5 and 0.8 s later, in frames 6, 9 and
  // 12, taking 5 to 8. Frame 12 still shows Insert, because the handler's 8 is tested only in
  // frame 13. That is 0.9 s in, before a fourth event at 1.1 s could fire.
  EXPECT_EQ(gun->ammo, 8);  // three shells for 5 of 8, never a fourth
  // The trigger set in Update shows in the same frame's LateUpdate.
  // clang-format off
  EXPECT_EQ(gun->seen, (std::vector<std::string>{
      "Idle", "ReloadStart*", "ReloadStart*",
      "Insert*", "Insert*", "Insert*",  // shell 6 at 0.2 of the first loop
      "Insert*", "Insert*", "Insert*",  // shell 7
      "Insert*", "Insert*", "Insert*",  // shell 8: the clip is full
      "ReloadEnd*", "ReloadEnd*", "Idle", "Idle", "Idle"}));
  // clang-format on
}

// Covers three things: keeping the state while disabled, starting over by default, and handlers
// that change their own animator in the middle of a pass. Idle carries two events at the same time
// so that the last part can tell whether the second one is dropped.
TEST(Animator, DisabledAnimatorsStandStillAndRaiseNothing) {
  constexpr std::string_view kTicking = R"({
    "layers": [{
      "name": "Base", "defaultState": "Draw",
      "states": [
        {"name": "Draw", "length": 0.3, "events": [{"time": 0, "function": "OnLabel", "argument": "draw"}]},
        {"name": "Idle", "loop": true, "length": 0.2,
         "events": [{"time": 0.1, "function": "OnStep"}, {"time": 0.1, "function": "OnCount", "argument": 1}]}
      ],
      "transitions": [{"from": "Draw", "to": "Idle", "hasExitTime": true}]
    }]
  })";
  {
    Rig rig(kTicking);
    rig.animator->keepStateOnDisable = true;
    rig.Frames(4);  // Draw, then Idle at 0.1 of its loop
    ASSERT_EQ(rig.State(), "Idle");
    ASSERT_EQ(rig.listener->calls.size(), 3u);
    // The same check for both ways of switching off, the component alone and the whole object.
    // They share one rig, so the second round goes on from where the first ended.
    for (auto off : {std::function<void(bool)>([&](bool on) { rig.animator->SetEnabled(on); }),
                     std::function<void(bool)>([&](bool on) { rig.object->SetActive(on); })}) {
      float before = rig.Normalized();
      std::size_t calls = rig.listener->calls.size();
      off(false);
      rig.Frames(5);
      EXPECT_EQ(rig.listener->calls.size(), calls);
      EXPECT_FLOAT_EQ(rig.Normalized(), before);  // kept, not advanced
      off(true);
      rig.Frames(1);
      // A single 0.1 s frame in a loop of 0.2 s adds 0.5. The five frames spent disabled must not
      // be made up for.
      EXPECT_FLOAT_EQ(rig.Normalized(), before + 0.5f);
    }
  }
  {
    // By default a disabled animator starts over: each show replays the draw.
    Rig rig(kTicking);
    rig.Frames(5);
    ASSERT_EQ(rig.State(), "Idle");
    rig.object->SetActive(false);
    // No frame has run since the object was switched off: the reset happens on disabling, not on
    // the next show.
    EXPECT_EQ(rig.State(), "Draw");
    rig.Frames(3);
    rig.object->SetActive(true);
    // This is frame 9. Draw's event at time 0 is raised again, which shows that the state was
    // entered anew and not merely displayed.
    rig.Frames(1);
    EXPECT_EQ(rig.listener->calls, (std::vector<std::string>{"OnLabel draw@1", "OnStep@4",
                                                             "OnCount 1@4", "OnLabel draw@9"}));
  }
  // A handler that disables, replays or rebinds its animator drops the rest of that
  // pass's events (OnCount, due in the same pass as OnStep).
  struct Reaction {
    const char* what;
    std::function<void(Animator&)> act;
    std::vector<std::string> calls;
  };
  const Reaction reactions[] = {
      {"disable", [](Animator& a) { a.SetEnabled(false); }, {"OnLabel draw@1", "OnStep@4"}},
      {"play",
       [](Animator& a) { a.Play("Draw"); },
       {"OnLabel draw@1", "OnStep@4", "OnLabel draw@5"}},
      {"rebind", [](Animator& a) { a.Rebind(); }, {"OnLabel draw@1", "OnStep@4", "OnLabel draw@5"}},
  };
  for (const Reaction& r : reactions) {
    Rig rig(kTicking);
    rig.listener->onCall = [&](const std::string& what) {
      // Reacts to OnStep only. Reacting to the draw event as well would restart or stop the
      // animator before it ever reached Idle.
      if (what == "OnStep") r.act(*rig.animator);
    };
    // OnStep comes in frame 4. After a replay or rebind, Draw is at 0.1 s in frame 5 and at 0.2 s
    // in frame 6, so six frames end before Idle could raise OnStep a second time.
    rig.Frames(6);
    EXPECT_EQ(rig.listener->calls, r.calls) << r.what;
  }
}

// Parameters can be reached by name or by id. A wrong name or type must give one warning and
// change nothing, and a failed read gives zero, false or an invalid info.
TEST(Animator, ParametersByNameAndIdAndMistakesThatChangeNothing) {
  EXPECT_EQ(Animator::StringToHash("Walk"), 583849776);  // fixed for every run and machine
  EXPECT_EQ(Animator::StringToHash("Reload"), 440640172);
  // The comparison is true in any case; the point is that it compiles only if StringToHash can be
  // evaluated at compile time.
  static_assert(Animator::StringToHash("Hit") == Animator::StringToHash("Hit"));

  Rig rig(kLocomotion);
  Animator& a = *rig.animator;
  const int walk = Animator::StringToHash("Walk");
  const int bullets = Animator::StringToHash("bullets");
  EXPECT_EQ(a.GetInteger(bullets), 3);  // the default from the data
  a.SetBool(walk, true);
  EXPECT_TRUE(a.GetBool("Walk"));
  a.SetInteger("bullets", 6);
  EXPECT_EQ(a.GetInteger(bullets), 6);
  a.SetFloat(Animator::StringToHash("Speed"), 0.25f);
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0.25f);
  a.SetTrigger(Animator::StringToHash("Shoot"));
  EXPECT_TRUE(a.GetBool("Shoot"));

  struct Mistake {
    std::function<void()> call;
    const char* warning;
  };
  const Mistake mistakes[] = {
      {[&] { a.SetBool("Crouch", true); }, "no parameter named 'Crouch' in controller 'Test'"},
      {[&] { a.SetFloat(Animator::StringToHash("Horizontal"), 1); }, "no parameter with id "},
      {[&] { a.SetFloat("bullets", 9.5f); }, "parameter 'bullets' is an Int, not a Float"},
      {[&] { a.SetBool("Shoot", false); }, "parameter 'Shoot' is a Trigger, not a Bool"},
      {[&] { a.SetTrigger("Walk"); }, "parameter 'Walk' is a Bool, not a Trigger"},
      {[&] { a.ResetTrigger("Walk"); }, "parameter 'Walk' is a Bool, not a Trigger"},
      {[&] { a.SetInteger("Speed", 1); }, "parameter 'Speed' is a Float, not an Int"},
      {[&] { EXPECT_EQ(a.GetInteger("Walk"), 0); }, "parameter 'Walk' is a Bool, not an Int"},
      {[&] { EXPECT_FLOAT_EQ(a.GetFloat("Jump"), 0); }, "no parameter named 'Jump'"},
      {[&] { EXPECT_FALSE(a.GetCurrentAnimatorStateInfo(3).valid()); }, "there is no layer 3"},
      {[&] { a.Play("Nowhere"); }, "layer 'Base' has no state named 'Nowhere'"},
  };
  for (const Mistake& m : mistakes) {
    // Cleared before each call, so the line count below proves that the mistake logged its one
    // warning and nothing else.
    rig.app.log().Clear();
    m.call();
    EXPECT_EQ(rig.app.log().Count(LogLevel::Warning, m.warning), 1u) << m.warning;
    EXPECT_EQ(rig.app.log().lines().size(), 1u) << m.warning;
  }
  // The values set before the mistakes must all survive, for example 6 bullets and not the 9.5
  // that was offered as a Float.
  EXPECT_TRUE(a.GetBool("Walk"));
  EXPECT_EQ(a.GetInteger("bullets"), 6);
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 0.25f);
  EXPECT_TRUE(a.GetBool("Shoot"));
  // No frame has run in this test yet, so the waiting trigger and the Walk bool have not moved the
  // state, and neither has the failed Play.
  EXPECT_EQ(rig.State(), "Idle");

  // Two names with one id: the second is refused, and its name never reaches the first.
  ASSERT_EQ(Animator::StringToHash("p2039599"), Animator::StringToHash("p2222382"));
  rig.app.log().Clear();
  Animator* twin = rig.object->AddComponent<Animator>();
  // MakeController would fail the test for an error found while reading. The clash of ids is found
  // when the controller is given to the animator, so it appears in the log.
  twin->SetController(MakeController(rig.app, "Twins", R"({"parameters": [
    {"name": "p2039599", "type": "Int"}, {"name": "p2222382", "type": "Int"}]})"));
  EXPECT_EQ(rig.app.log().Count(LogLevel::Error,
                                "Twins': parameters/1/name: the parameter names 'p2222382' and "
                                "'p2039599' have the same id"),
            1u);
  twin->SetInteger("p2222382", 5);
  EXPECT_EQ(rig.app.log().Count(LogLevel::Warning, "no parameter named 'p2222382'"), 1u);
  EXPECT_EQ(twin->GetInteger("p2039599"), 0);

  a.SetController(nullptr);
  rig.app.log().Clear();
  a.SetBool("Walk", true);
  EXPECT_EQ(
      rig.app.log().Count(LogLevel::Warning, "no parameter named 'Walk' (it has no controller)"),
      1u);
  rig.Frames(2);  // and a controller-less animator does nothing
  EXPECT_FALSE(a.GetCurrentAnimatorStateInfo(0).valid());
}

TEST(Animator, StateNamesAndTagsAsTheGameQueriesThem) {
  Rig rig(kLocomotion);
  Animator& a = *rig.animator;
  // Play takes effect at once: the info read on the next line shows the new state and the starting
  // time of 0.25 without a frame in between.
  a.Play("Full", 0, 0.25f);
  auto info = a.GetCurrentAnimatorStateInfo(0);
  EXPECT_TRUE(info.IsName("Full"));
  EXPECT_TRUE(info.IsName("Base.Full"));
  EXPECT_FALSE(info.IsName("Reload"));  // named otherwise, but tagged so
  EXPECT_TRUE(info.IsTag("Reload"));
  EXPECT_FALSE(info.IsTag("Full"));
  // The ids come from the same hash as parameter ids. The full path is the layer's name, a dot and
  // the state's name.
  EXPECT_EQ(info.shortNameHash, Animator::StringToHash("Full"));
  EXPECT_EQ(info.fullPathHash, Animator::StringToHash("Base.Full"));
  EXPECT_EQ(info.tagHash, Animator::StringToHash("Reload"));
  EXPECT_FLOAT_EQ(info.normalizedTime, 0.25f);
  EXPECT_FLOAT_EQ(info.length, 1.0f);
  EXPECT_FALSE(info.loop);
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).IsTag("Reload"));
  a.Play("Idle");
  EXPECT_TRUE(a.GetCurrentAnimatorStateInfo(0).loop);
  EXPECT_FALSE(a.GetCurrentAnimatorStateInfo(0).IsTag("Reload"));
  EXPECT_EQ(a.GetLayerIndex("Base"), 0);
  EXPECT_EQ(a.GetLayerIndex("Upper"), -1);
}

// The same machinery, but with template, controller and avatar read from the test assets, so the
// numbers below depend on those files.
TEST(Animator, ControllerTemplateAndAvatarFromDataFiles) {
  App app(Config());
  GameObject* model = app.Instantiate("RifleModel");
  ASSERT_NE(model, nullptr);
  auto* animator = model->GetComponent<Animator>();
  auto* listener = model->GetComponent<Listener>();
  ASSERT_NE(animator->controller(), nullptr);
  EXPECT_EQ(animator->controller()->name(), "Rifle");
  EXPECT_EQ(animator->GetInteger("bullets"), 30);
  EXPECT_FLOAT_EQ(animator->GetFloat("aimBlend"), 0.5f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Draw"));
  // A bone can be asked for by its last name or by its whole path; an unknown bone gives null.
  EXPECT_EQ(animator->GetBoneTransform("Hand"), model->transform().Find("Arm/Hand"));
  EXPECT_EQ(animator->GetBoneTransform("Arm/Hand"), model->transform().Find("Arm/Hand"));
  EXPECT_EQ(animator->GetBoneTransform("Foot"), nullptr);

  for (int i = 0; i < 5; ++i) app.Tick(0.1f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  animator->SetTrigger("Reload");
  app.Tick(0.1f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsTag("Reload"));
  // Reload was entered in frame 6 and these frames lead to 21. The "OnCount 30@18" expected below
  // is therefore raised 1.2 s into the reload.
  for (int i = 0; i < 15; ++i) app.Tick(0.1f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
  animator->SetTrigger("Shoot");
  app.Tick(0.1f);
  EXPECT_TRUE(animator->GetCurrentAnimatorStateInfo(0).IsName("Fire"));
  EXPECT_EQ(listener->calls, (std::vector<std::string>{"OnStep@1", "OnCount 30@18"}));
  EXPECT_EQ(app.log().Count(LogLevel::Error), 0u);
}

// Mistakes are found at two moments. What one controller file shows by itself stops the load; what
// needs the parameters is checked when an animator first takes the controller, and there the
// controller stays usable.
TEST(Animator, BrokenControllersAreReportedWithTheirFileAndField) {
  App app(Config());
  std::vector<std::string> errors;
  EXPECT_EQ(app.resources().LoadAsset("BadLayer", &errors), nullptr);
  const char* expected[] = {
      "assets/broken/BadLayer.json: /fields/layers/0/states/0/events/0/time: an event's time must "
      "lie within the state's length",
      "assets/broken/BadLayer.json: /fields/layers/0/states/1/name: the state name 'Idle' is used "
      "twice",
      "assets/broken/BadLayer.json: /fields/layers/0/states/1/length: a state's length must be "
      "0.001 to 100000 seconds",
      "assets/broken/BadLayer.json: /fields/layers/0/defaultState: no state named 'Missing'",
      "assets/broken/BadLayer.json: /fields/layers/0/transitions/0/to: no state named 'Nowhere'",
      "assets/broken/BadLayer.json: /fields/layers/0/transitions/1/hasExitTime: a transition from "
      "\"Any\" has no source to wait for",
      "assets/broken/BadLayer.json: /fields/layers/0/transitions/2: a transition needs conditions "
      "or an exit time",
  };
  // Compares the whole list, order included, so a further check that also objects to this asset
  // changes the expected result.
  EXPECT_EQ(errors, std::vector<std::string>(std::begin(expected), std::end(expected)));

  // What needs the parameters is found on first use, reported once however many use it,
  // and the broken transitions are never taken.
  auto* controller = app.resources().Load<AnimatorController>("UnknownParameter");
  ASSERT_NE(controller, nullptr);
  std::vector<Animator*> animators;
  for (const char* name : {"a", "b"}) {
    animators.push_back(app.CreateGameObject(name)->AddComponent<Animator>());
    animators.back()->SetController(controller);
  }
  // Three faults and two animators sharing the controller still give three errors and not six.
  EXPECT_EQ(app.log().Count(LogLevel::Error), 3u);
  EXPECT_EQ(app.log().Count(LogLevel::Error,
                            "AnimatorController 'UnknownParameter': parameters/1/default: "
                            "the default does not fit a Float parameter"),
            1u);
  EXPECT_EQ(
      app.log().Count(LogLevel::Error,
                      "layers/0/transitions/0/conditions/1/parameter: no parameter named 'Sprint'"),
      1u);
  EXPECT_EQ(
      app.log().Count(LogLevel::Error,
                      "layers/0/transitions/1/conditions/0/mode: Greater and Less read Int and "
                      "Float parameters; 'Walk' is a Bool"),
      1u);
  // A sound transition to Walk must still work beside the two broken ones. The Float whose default
  // did not fit starts at 0.
  animators[0]->SetBool("Walk", true);
  app.Tick(0.1f);
  EXPECT_TRUE(animators[0]->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
  EXPECT_FLOAT_EQ(animators[0]->GetFloat("Speed"), 0.0f);
}

// Goes through what is reset or looked up again on a rebind, a change of controller and a change
// of avatar.
TEST(Animator, RebindAndSwitchingControllerAndSkeleton) {
  Rig rig(kLocomotion);
  Animator& a = *rig.animator;
  a.SetBool("Walk", true);
  a.SetInteger("bullets", 9);
  rig.Frames(3);
  ASSERT_EQ(rig.State(), "Walk");
  a.Rebind();
  EXPECT_EQ(rig.State(), "Idle");
  EXPECT_FLOAT_EQ(rig.Normalized(), 0.0f);
  EXPECT_FALSE(a.GetBool("Walk"));
  EXPECT_EQ(a.GetInteger("bullets"), 3);

  AnimatorController* zombie = MakeController(rig.app, "Zombie", R"({
    "parameters": [{"name": "Attack", "type": "Trigger"}],
    "layers": [{"name": "Base", "defaultState": "Shamble",
                "states": [{"name": "Shamble", "loop": true}, {"name": "Bite"}],
                "transitions": [{"from": "Shamble", "to": "Bite", "conditions": [{"parameter": "Attack"}]}]},
               {"name": "Upper", "states": [{"name": "Arms", "tag": "Reach", "loop": true, "length": 2}]}]
  })");
  // Kept so that the first controller can be set again; the app's resources still own it while the
  // other one is in use.
  AnimatorController* human = a.controller();
  a.SetBool("Walk", true);
  a.SetController(zombie);
  EXPECT_EQ(a.layerCount(), 2);
  EXPECT_EQ(rig.State(0), "Shamble");
  EXPECT_EQ(rig.State(1), "Arms");
  a.SetTrigger("Attack");
  // Arms lasts 2 s, so two frames give 0.2 / 2 = 0.1, while the lower layer changes state on its
  // own.
  rig.Frames(2);
  EXPECT_EQ(rig.State(0), "Bite");
  EXPECT_FLOAT_EQ(rig.Normalized(1), 0.1f);  // every layer plays
  a.SetController(human);                    // back to the first, from its defaults
  EXPECT_EQ(rig.State(), "Idle");
  EXPECT_FALSE(a.GetBool("Walk"));

  // Skins: skeletons under a skin root; the one shown is the one bound.
  App& app = rig.app;
  GameObject* root = app.CreateGameObject("Skins", &rig.object->transform());
  // Both skins have the same bones below them, so a lookup can tell only by the returned transform
  // which skin was bound.
  auto makeSkin = [&](const char* name) {
    GameObject* skin = app.CreateGameObject(name, &root->transform());
    GameObject* hips = app.CreateGameObject("Hips", &skin->transform());
    app.CreateGameObject("Spine", &hips->transform());
    return skin;
  };
  GameObject* soldier = makeSkin("Soldier");
  GameObject* ghoul = makeSkin("Ghoul");
  ghoul->SetActive(false);
  auto* avatar = static_cast<Avatar*>(app.resources().AddAsset("Body", std::make_unique<Avatar>()));
  avatar->bones = {"Hips", "Hips/Spine"};
  a.SetAvatar(avatar);
  EXPECT_EQ(a.GetBoneTransform("Spine"), soldier->transform().Find("Hips/Spine"));
  // Swapping the visible skin does not move the binding. Code that changes skins has to call
  // Rebind, or the animator keeps giving out the hidden skeleton's bones.
  soldier->SetActive(false);
  ghoul->SetActive(true);
  EXPECT_EQ(a.GetBoneTransform("Spine"), soldier->transform().Find("Hips/Spine"));  // until rebound
  a.Rebind();
  EXPECT_EQ(a.GetBoneTransform("Spine"), ghoul->transform().Find("Hips/Spine"));
  EXPECT_EQ(a.GetBoneTransform("Hips"), ghoul->transform().Find("Hips"));

  auto* partial =
      static_cast<Avatar*>(app.resources().AddAsset("Partial", std::make_unique<Avatar>()));
  partial->bones = {"Hips/Tail"};
  app.log().Clear();
  a.SetAvatar(partial);
  // Setting an avatar replaces the old binding entirely: Spine is gone because the new avatar does
  // not list it, and Tail is null because no such object exists.
  EXPECT_EQ(a.GetBoneTransform("Spine"), nullptr);
  EXPECT_EQ(a.GetBoneTransform("Tail"), nullptr);
  EXPECT_EQ(
      app.log().Count(LogLevel::Warning,
                      "avatar 'Partial' has a bone 'Hips/Tail' that is not below this object"),
      1u);
  app.Destroy(ghoul);
  app.Tick(0.1f);
  a.SetAvatar(avatar);
  a.Rebind();
  EXPECT_EQ(a.GetBoneTransform("Spine"),
            soldier->transform().Find("Hips/Spine"));  // inactive, but the only one left
}

// Play time belongs to the animator and not to the controller: two animators on one controller run
// at their own speeds, and a second app stands still while the first ticks.
TEST(Animator, EachAppRunsItsOwnAnimatorsOncePerFrame) {
  constexpr std::string_view kLoop =
      R"({"layers": [{"name": "Base", "states": [{"name": "Idle", "loop": true, "length": 1}]}]})";
  Rig first(kLoop);
  Rig second(kLoop);
  auto* other = first.app.CreateGameObject("Other")->AddComponent<Animator>();
  other->SetController(first.animator->controller());
  other->speed = 2;
  first.Frames(3);
  // Three frames of 0.1 s give 0.3, and the animator with speed 2 reaches 0.6 in the same time.
  EXPECT_FLOAT_EQ(first.Normalized(), 0.3f);
  EXPECT_FLOAT_EQ(other->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.6f);
  EXPECT_FLOAT_EQ(second.Normalized(), 0.0f);
  second.Frames(1, 0.25f);
  EXPECT_FLOAT_EQ(second.Normalized(), 0.25f);
  first.app.clock().SetTimeScale(0.5f);  // game time, not real time
  // At half time scale two frames add 2 x 0.1 x 0.5 = 0.1, which takes 0.3 to 0.4.
  first.Frames(2);
  EXPECT_FLOAT_EQ(first.Normalized(), 0.4f);
}

}  // namespace
}  // namespace hf::engine
