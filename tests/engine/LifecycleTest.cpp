/*
 * Checks when components receive their hooks, when destroyed objects really go, how searches treat
 * inactive objects, and how transforms combine with their parents. A Recorder writes its hooks
 * into a journal that is compared with an exact list and cleared between steps, so an extra hook
 * fails as well as a missing one. The tests drive frames by hand through Tick, and the frame
 * length decides whether a physics step, due every 0.02 s of game time, falls into a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/App.h"
#include "support/QuietApp.h"
#include "engine/core/Component.h"
#include "engine/math/MathUtil.h"

namespace hf::engine {
namespace {

// Writes every hook it receives, with its object's name, into a shared journal.
class Recorder : public Component {
 public:
  // The journal is borrowed and must outlive the component. With wantsUpdates false, the three
  // per-frame hooks go to Component's own versions and write nothing, which leaves only the other
  // hooks in the journal.
  explicit Recorder(std::vector<std::string>* journal, bool wantsUpdates = true)
      : journal_(journal), updates_(wantsUpdates) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override {
    if (updates_) Note("Update"); else Component::Update();
  }
  void LateUpdate() override {
    if (updates_) Note("LateUpdate"); else Component::LateUpdate();
  }
  void FixedUpdate() override {
    if (updates_) Note("FixedUpdate"); else Component::FixedUpdate();
  }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* what) { journal_->push_back(name() + "." + what); }
  std::vector<std::string>* journal_;
  bool updates_;
};

TEST(Lifecycle, HooksRunInTheFrameOrder) {
  // Declared before the App because locals are destroyed in reverse order, and the Recorder still
  // writes while the App is torn down.
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  GameObject* a = app.CreateGameObject("a");
  a->AddComponent<Recorder>(&j);
  EXPECT_EQ(j, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));  // at creation
  j.clear();
  app.Tick(0.02f);  // exactly one physics step is due
  EXPECT_EQ(j, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  j.clear();
  app.Destroy(a);
  EXPECT_TRUE(j.empty());  // destruction waits for the end of the frame
  // Game time goes from 0.02 to 0.03, where no physics step is due, so FixedUpdate is missing from
  // the list. The object still gets its update hooks in this last frame before the two closing
  // ones.
  app.Tick(0.01f);
  EXPECT_EQ(j, (std::vector<std::string>{"a.Update", "a.LateUpdate", "a.OnDisable", "a.OnDestroy"}));
}

TEST(Lifecycle, BeforeFrameHooksRunInTheOrderAddedUnlessOneAsksToBeFirst) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  app.AddBeforeFrameHook([&] { j.push_back("one"); });
  app.AddBeforeFrameHook([&] { j.push_back("two"); });
  // The flag puts this hook ahead of the two added earlier; the returned id is what RemoveHook
  // takes.
  int timer = app.AddBeforeFrameHook([&] { j.push_back("timer"); }, true);
  app.Tick(0.02f);
  EXPECT_EQ(j, (std::vector<std::string>{"timer", "one", "two"}));
  j.clear();
  app.RemoveHook(timer);
  app.Tick(0.02f);
  EXPECT_EQ(j, (std::vector<std::string>{"one", "two"}));
}

TEST(Lifecycle, PhysicsStepsFollowGameTimeWhateverTheFrameTime) {
  struct Case {
    float frame;
    int frames;
    int steps;
  };
  // With a step every 0.02 s, 60 frames of 1/60 s make 1 s and 50 steps, while 8 frames of 0.005 s
  // make 0.04 s and only 2. A frame of 0.1 s has to catch up 5 steps at once, so 3 frames give 15.
  for (Case c : {Case{1.0f / 60, 60, 50}, Case{0.05f, 20, 50}, Case{0.02f, 10, 10},
                 Case{0.005f, 8, 2}, Case{0.1f, 3, 15}}) {
    std::vector<std::string> j;  // outlives the App, whose teardown still reports
    App app(testing_support::QuietConfig());
    app.CreateGameObject("o")->AddComponent<Recorder>(&j);
    for (int i = 0; i < c.frames; ++i) app.Tick(c.frame);
    EXPECT_EQ(std::count(j.begin(), j.end(), "o.FixedUpdate"), c.steps) << "frame " << c.frame;
    EXPECT_EQ(std::count(j.begin(), j.end(), "o.Update"), c.frames);
  }
}

TEST(Lifecycle, InactiveObjectsWakeWhenActivatedAndChildrenFollowParents) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  GameObject* parent = app.CreateGameObject("p");
  GameObject* child = app.CreateGameObject("c", &parent->transform());
  parent->SetActive(false);
  child->AddComponent<Recorder>(&j);
  EXPECT_TRUE(j.empty());  // Awake waits until the object is active in the hierarchy
  app.Tick(0.001f);
  EXPECT_TRUE(j.empty());
  parent->SetActive(true);
  EXPECT_EQ(j, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  j.clear();
  // Frames of 0.001 s stay well below the first physics step, which keeps FixedUpdate out of the
  // expected list.
  app.Tick(0.001f);
  EXPECT_EQ(j, (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate"}));
  j.clear();
  parent->SetActive(false);
  EXPECT_EQ(j, (std::vector<std::string>{"c.OnDisable"}));
  // Switching the parent off changes only the combined state; the child's own flag stays set, so
  // it comes back with the parent.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
}

TEST(Lifecycle, DisabledComponentsAwakeButStartOnlyWhenEnabled) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("o");
  // AddComponent would attach the component while it is still enabled and run OnEnable at once. It
  // is therefore built by hand and switched off first; nothing owns the raw pointer until Attach
  // takes it over.
  auto* r = std::make_unique<Recorder>(&j).release();
  r->SetEnabled(false);
  o->Attach(std::unique_ptr<Component>(r));
  app.Tick(0.001f);
  EXPECT_EQ(j, (std::vector<std::string>{"o.Awake"}));
  j.clear();
  r->SetEnabled(true);
  app.Tick(0.001f);
  EXPECT_EQ(j, (std::vector<std::string>{"o.OnEnable", "o.Start", "o.Update", "o.LateUpdate"}));
}

// A component added in the middle of a frame gets Awake and OnEnable at once, but Start and its
// update hooks wait for the next tick. Even the LateUpdate of the current frame passes it by.
TEST(Lifecycle, ObjectsMadeDuringUpdateStartNextFrame) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  struct Spawner : Component {
    std::vector<std::string>* j;
    bool done = false;
    void Update() override {
      // Without this the second tick would make another object and add its Awake and OnEnable to
      // the journal.
      if (done) return;
      done = true;
      app().CreateGameObject("late")->AddComponent<Recorder>(j);
    }
  };
  auto* s = app.CreateGameObject("s")->AddComponent<Spawner>();
  // Update is the first to read the pointer, so setting it after AddComponent but before the first
  // Tick is early enough.
  s->j = &j;
  app.Tick(0.001f);
  EXPECT_EQ(j, (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
  j.clear();
  app.Tick(0.001f);
  EXPECT_EQ(j, (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
}

// Holds one handle to an object and one to a component of its child, then destroys only the
// parent.
TEST(Lifecycle, HandlesReadAsNoneAfterDestruction) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("o");
  GameObject* child = app.CreateGameObject("child", &o->transform());
  Ref<Recorder> comp = child->AddComponent<Recorder>(&j);
  Ref<GameObject> obj = o;
  app.Destroy(o);
  EXPECT_TRUE(obj);  // still usable during the frame it was destroyed in
  app.Tick(0.01f);
  EXPECT_FALSE(obj);
  EXPECT_FALSE(comp);  // children go with their parent
  // A new object reusing the slot is not mistaken for the old one.
  GameObject* fresh = app.CreateGameObject("fresh");
  EXPECT_FALSE(obj);
  EXPECT_EQ(Ref<GameObject>(fresh).Get(), fresh);
}

TEST(Lifecycle, DelayedDestroyWaitsForGameTime) {
  App app(testing_support::QuietConfig());
  Ref<GameObject> o = app.CreateGameObject("o");
  app.Destroy(o.Get(), 0.5f);
  // 24 frames reach 0.48 s, still short of the 0.5 s delay.
  for (int i = 0; i < 24; ++i) app.Tick(0.02f);
  EXPECT_TRUE(o);
  app.Tick(0.02f);  // t = 0.5
  EXPECT_FALSE(o);
}

TEST(Lifecycle, ComponentsCanBeDestroyedAlone) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("o");
  auto* r = o->AddComponent<Recorder>(&j, false);
  app.Tick(0.01f);
  j.clear();
  app.Destroy(r);
  // Destroy only schedules, so the lookup still finds the component until the next tick has run.
  EXPECT_EQ(o->GetComponent<Recorder>(), r);
  app.Tick(0.01f);
  EXPECT_EQ(j, (std::vector<std::string>{"o.OnDisable", "o.OnDestroy"}));
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
}

TEST(Lifecycle, FindsLookAtActiveObjectsInCreationOrder) {
  std::vector<std::string> j;
  App app(testing_support::QuietConfig());
  GameObject* a = app.CreateGameObject("a");
  GameObject* b = app.CreateGameObject("b");
  GameObject* c = app.CreateGameObject("c", &b->transform());
  for (GameObject* o : {a, b, c}) o->SetTag("Spawn");
  a->SetActive(false);
  EXPECT_EQ(app.FindGameObjectsWithTag("Spawn"), (std::vector<GameObject*>{b, c}));
  EXPECT_EQ(app.Find("b/c"), c);
  // Find skips inactive objects just as the tag search does, though the object still exists.
  EXPECT_EQ(app.Find("a"), nullptr);
  c->AddComponent<Recorder>(&j);
  a->AddComponent<Recorder>(&j);
  // The first object also has a Recorder and was created earlier, but it is inactive, so the one
  // on "c" is found.
  EXPECT_EQ(app.FindObjectOfType<Recorder>()->name(), "c");
}

TEST(Transform, ParentingKeepsOrResetsWorldPlacement) {
  App app(testing_support::QuietConfig());
  GameObject* p = app.CreateGameObject("p");
  GameObject* c = app.CreateGameObject("c");
  p->transform().SetPosition({10, 0, 0});
  p->transform().SetEulerAngles({0, 90, 0});
  c->transform().SetPosition({10, 0, 1});
  // Passing true keeps the world placement and works out a new local one. The parent stands at
  // (10, 0, 0), so the child is offset by (0, 0, 1); a yaw of 90 has turned the parent's right to
  // world -z, which makes that offset -1 on local x.
  c->transform().SetParent(&p->transform(), true);
  EXPECT_NEAR(c->transform().position().z, 1.0f, 1e-5f);
  EXPECT_NEAR(c->transform().localPosition().x, -1.0f, 1e-5f);  // +z of the world is -x locally
  p->transform().SetPosition({0, 5, 0});  // children follow
  EXPECT_NEAR(c->transform().position().y, 5.0f, 1e-5f);
  EXPECT_NEAR(c->transform().position().z, 1.0f, 1e-5f);
  // The child already hangs below p, so this would close a loop; SetParent refuses and returns
  // false.
  EXPECT_FALSE(p->transform().SetParent(&c->transform()));  // no cycles
  c->transform().SetAsFirstSibling();
  EXPECT_EQ(c->transform().GetSiblingIndex(), 0);
  // Turns the child about the world's up axis through the origin: (0, 5, 1) goes to (1, 5, 0).
  c->transform().RotateAround(vec3::Zero, vec3::Up, 90);
  EXPECT_NEAR(c->transform().position().x, 1.0f, 1e-4f);
}

TEST(Transform, ScaledParentsScaleChildPlacementAndPointsRoundTrip) {
  App app(testing_support::QuietConfig());
  GameObject* p = app.CreateGameObject("p");
  GameObject* c = app.CreateGameObject("c", &p->transform());
  p->transform().SetLocalScale({2, 2, 2});
  p->transform().SetEulerAngles({0, 90, 0});
  // The parent's scale doubles this to 2 and its yaw turns it onto world +x.
  c->transform().SetLocalPosition({0, 0, 1});
  EXPECT_NEAR(c->transform().position().x, 2.0f, 1e-5f);  // forward of the parent is +x
  EXPECT_NEAR(c->transform().lossyScale().y, 2.0f, 1e-5f);
  Vector3 local{0.5f, -1, 3};
  Vector3 world = c->transform().TransformPoint(local);
  Vector3 back = c->transform().InverseTransformPoint(world);
  EXPECT_NEAR(math::Distance(back, local), 0.0f, 1e-4f);
  // A w of 1 lets the matrix apply its translation too, so it has to agree with TransformPoint.
  Vector3 fromMatrix = Vector3(c->transform().localToWorldMatrix() * Vector4(local, 1));
  EXPECT_NEAR(math::Distance(fromMatrix, world), 0.0f, 1e-4f);
}

}  // namespace
}  // namespace hf::engine
