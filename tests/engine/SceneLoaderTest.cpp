/*
 * Loads scenes and templates from data files into an App and checks the objects that result, or
 * the errors when a file is bad. A registry built here tells the loader which component types,
 * enums and structs exist and which fields data may set. The tests then compare the fields of the
 * built components, the references between objects, the log and the object counts. One rule runs
 * through the failing cases: a refused load or instantiate leaves the objects that were there
 * before as they were, and adds none.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/Resources.h"
#include "engine/data/TransformRef.h"
#include "engine/data/TypeRegistry.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

enum class SpinKind { Slow, Fast };

struct SpinSettings {
  float radius = 0;
  bool clockwise = false;
};

// A component known only to this test's registry.
class SampleSpinner : public Component {
 public:
  float speed = 0;
  std::string label;
  // Filled from an id in the data. The reference must end up pointing at the live object built for
  // that id, which may stand elsewhere in the same scene.
  Ref<GameObject> target;
  TransformRef pivot;
  AudioClip* clip = nullptr;
  SpinKind kind = SpinKind::Slow;
  std::vector<Vector3> waypoints;
  SpinSettings settings;
  // What the name lookup found during Awake. It is not registered as a field, so only Awake can
  // set it, and a null would mean Awake ran before the crate existed.
  GameObject* foundAtAwake = nullptr;

  void Awake() override { foundAtAwake = app().Find("Crate"); }
  // Speed is in degrees a second: scaling by the frame time makes the turn independent of the step
  // size.
  void Update() override { transform().Rotate({0, speed * app().clock().deltaTime(), 0}); }
};

class Probe : public Component {
 public:
  int value = 0;
  Ref<GameObject> other;
  AudioClip* clip = nullptr;
};

// The names given here are the ones the data files must use. A type or field left out is unknown
// to the loader, which is what the UnknownType and UnknownField cases depend on.
std::shared_ptr<const TypeRegistry> TestRegistry() {
  auto r = std::make_shared<TypeRegistry>();
  RegisterEngineTypes(*r);
  r->AddEnum<SpinKind>({{"Slow", SpinKind::Slow}, {"Fast", SpinKind::Fast}});
  r->AddStruct<SpinSettings>("SpinSettings")
      .Field("radius", &SpinSettings::radius)
      .Field("clockwise", &SpinSettings::clockwise);
  r->AddComponent<SampleSpinner>("SampleSpinner")
      .Field("speed", &SampleSpinner::speed)
      .Field("label", &SampleSpinner::label)
      .Field("target", &SampleSpinner::target)
      .Field("pivot", &SampleSpinner::pivot)
      .Field("clip", &SampleSpinner::clip)
      .Field("kind", &SampleSpinner::kind)
      .Field("waypoints", &SampleSpinner::waypoints)
      .Field("settings", &SampleSpinner::settings);
  r->AddComponent<Probe>("Probe")
      .Field("value", &Probe::value)
      .Field("other", &Probe::other)
      .Field("clip", &Probe::clip);
  return r;
}

AppConfig Config(const std::string& assets) {
  return testing_support::QuietConfig("test", TestRegistry(), assets);
}

TEST(SceneLoader, TheSampleSceneComesFromData) {
  App app(Config(HF_ASSETS_DIR));
  // On failure the last log line is printed as the reason. The check for an empty log is needed
  // because back() on an empty list is undefined.
  ASSERT_TRUE(app.LoadSceneNow("EngineSample")) << (app.log().lines().empty() ? "" : app.log().lines().back().text);
  EXPECT_EQ(app.scene().name(), "EngineSample");

  GameObject* spinnerObj = app.Find("Spinner");
  ASSERT_NE(spinnerObj, nullptr);
  auto* spinner = spinnerObj->GetComponent<SampleSpinner>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_FLOAT_EQ(spinner->speed, 45);
  EXPECT_EQ(spinner->label, "turns the crate");
  EXPECT_EQ(spinner->kind, SpinKind::Fast);
  EXPECT_EQ(spinner->waypoints.size(), 3u);
  EXPECT_FLOAT_EQ(spinner->settings.radius, 2.5f);
  EXPECT_TRUE(spinner->settings.clockwise);
  ASSERT_NE(spinner->clip, nullptr);
  EXPECT_FLOAT_EQ(spinner->clip->length, 0.25f);
  EXPECT_EQ(spinnerObj->GetComponent<AudioSource>()->clip, spinner->clip);  // one asset, shared

  // The template instance: renamed, moved, its field overridden, its inner ids reachable.
  GameObject* crate = app.Find("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(spinner->target.Get(), crate);
  // The pivot names an object inside the template instance, so it is compared with the Lid found
  // under this crate, not with any other object of that name.
  EXPECT_EQ(spinner->pivot.Get(), crate->transform().Find("Lid"));
  EXPECT_EQ(crate->tag(), "Destructible");
  EXPECT_FLOAT_EQ(crate->transform().position().x, 3);
  auto* crateSpinner = crate->GetComponent<SampleSpinner>();
  EXPECT_FLOAT_EQ(crateSpinner->speed, 10);
  EXPECT_EQ(crateSpinner->label, "crate");
  // A reference can also lead out of the template instance, here to an object of the scene around
  // it.
  EXPECT_EQ(crateSpinner->target.Get(), app.Find("Ground"));
  EXPECT_EQ(crateSpinner->pivot.Get(), crate->transform().Find("Lid"));
  // Awake ran after every object of the scene existed.
  EXPECT_EQ(spinner->foundAtAwake, crate);
  EXPECT_EQ(app.FindGameObjectsWithTag("SpawnPoint").size(), 1u);

  // Its components run: 45 degrees a second.
  float before = spinnerObj->transform().eulerAngles().y;
  // Ten ticks of 0.1 s at 45 degrees a second turn the spinner by 45 degrees.
  for (int i = 0; i < 10; ++i) app.Tick(0.1f);
  EXPECT_NEAR(spinnerObj->transform().eulerAngles().y - before, 45, 0.1f);
  EXPECT_EQ(app.log().Count(LogLevel::Error), 0u);

  // The template can be built again at run time.
  GameObject* another = app.Instantiate("SampleCrate");
  ASSERT_NE(another, nullptr);
  // Without an override from a scene, the new object takes the template's name.
  EXPECT_EQ(another->name(), "SampleCrate");
  // The inner reference must lead to the new instance's own Lid. Pointing at the Lid of the first
  // crate would mean that instances share their inner ids.
  EXPECT_EQ(another->GetComponent<SampleSpinner>()->pivot.Get(), another->transform().Find("Lid"));
}

TEST(SceneLoader, BadFilesGetClearErrorsAndLeaveTheCurrentSceneRunning) {
  struct Case {
    const char* scene;
    std::vector<const char*> expected;  // fragments of the error lines
  };
  // An expected line has the file, then the path of the offending value inside the JSON with list
  // positions counted from 0, then the reason. So /objects/1/id is the id of the second object.
  const Case cases[] = {
      {"UnknownType", {"assets/scenes/UnknownType.json: /objects/0/components/0/type: unknown component type 'NoSuchComponent'"}},
      {"UnknownField", {"assets/scenes/UnknownField.json: /objects/0/components/0/fields/valu: unknown field 'valu' of Probe"}},
      {"BadValue", {"assets/scenes/BadValue.json: /objects/0/components/0/fields/value: expected a whole number, found a string"}},
      {"MissingRef", {"assets/scenes/MissingRef.json: /objects/1/components/0/fields/other: reference to a missing object 'nowhere'"}},
      {"MissingTemplate", {"assets/scenes/MissingTemplate.json: /objects/1/template: reference to a missing template 'NoSuchTemplate'"}},
      {"MissingAsset", {"assets/scenes/MissingAsset.json: /objects/0/components/0/fields/clip: reference to a missing asset 'NoSuchClip'"}},
      {"DuplicateId", {"assets/scenes/DuplicateId.json: /objects/1/id: the id 'same' is used twice in this file"}},
      {"SelfContained", {"assets/templates/Loop.json: /: template 'Loop' contains itself"}},
      {"Malformed", {"assets/scenes/Malformed.json: not valid JSON", "line 2", "no scene named 'Malformed'"}},
      {"Nowhere", {"no scene named 'Nowhere'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    // A new App for each case keeps the log and the objects of one failure out of the next.
    App app(Config(HF_TEST_ASSETS_DIR "/loader"));
    ASSERT_TRUE(app.LoadSceneNow("Good"));
    std::size_t objectsBefore = app.AllObjects().size();
    // Drops what the good load logged, so the text gathered below comes from the failing load
    // alone.
    app.log().Clear();
    EXPECT_FALSE(app.LoadSceneNow(c.scene));
    std::string all;
    for (auto& l : app.log().lines()) all += l.text + "\n";
    for (const char* fragment : c.expected) EXPECT_NE(all.find(fragment), std::string::npos) << all;
    EXPECT_NE(all.find(std::string("Scene '") + c.scene + "' couldn't be loaded"), std::string::npos);
    // Nothing half-built, nothing lost.
    EXPECT_EQ(app.scene().name(), "Good");
    EXPECT_EQ(app.AllObjects().size(), objectsBefore);
    // This count includes components as well as objects, so a component left over from an
    // abandoned build would show up here even if its object were gone.
    EXPECT_EQ(app.objects().live(), objectsBefore + 2);  // plus the two components
    // The old scene must still survive a frame after the failed load.
    app.Tick(0.02f);
  }
}

TEST(SceneLoader, LoadingReplacesTheSceneButKeepsPersistentObjects) {
  App app(Config(HF_TEST_ASSETS_DIR "/loader"));
  ASSERT_TRUE(app.LoadSceneNow("Good"));
  // Held as a Ref because the object is destroyed later in this test. The Ref then tests false,
  // where a plain pointer would dangle.
  Ref<GameObject> a = app.Find("A");
  GameObject* keeper = app.CreateGameObject("Keeper");
  app.DontDestroyOnLoad(keeper);
  Ref<GameObject> keep = keeper;
  EXPECT_EQ(a->GetComponent<Probe>()->other.Get(), app.Find("B"));
  EXPECT_EQ(app.Find("B/Crate")->GetComponent<Probe>()->value, 7);

  std::vector<std::string> loaded;
  // Added after the first load, so only the second scene is recorded.
  app.AddSceneLoadedListener([&](Scene& s) { loaded.push_back(s.name()); });
  // 50 ticks of 0.02 make one second in the first scene.
  for (int i = 0; i < 50; ++i) app.Tick(0.02f);
  EXPECT_NEAR(app.clock().timeSinceLevelLoad(), 1.0f, 1e-4f);
  app.LoadScene("Second");  // at the end of the frame
  EXPECT_TRUE(a);
  app.Tick(0.02f);
  EXPECT_FALSE(a);
  EXPECT_TRUE(keep);
  EXPECT_NE(app.Find("InSecond"), nullptr);
  EXPECT_EQ(app.scene().name(), "Second");
  EXPECT_EQ(loaded, (std::vector<std::string>{"Second"}));
  // The time since the level load starts again at zero, while the total time runs on: 51 ticks of
  // 0.02 are 1.02.
  EXPECT_NEAR(app.clock().timeSinceLevelLoad(), 0.0f, 1e-6f);
  EXPECT_NEAR(app.clock().time(), 1.02f, 1e-4f);
}

TEST(SceneLoader, BrokenTemplatesAreRefusedAtInstantiate) {
  App app(Config(HF_TEST_ASSETS_DIR "/loader"));
  EXPECT_EQ(app.Instantiate("Loop"), nullptr);
  EXPECT_EQ(app.Instantiate("NoSuchTemplate"), nullptr);
  // Two refused templates, no objects: a template that contains itself must be turned down before
  // anything of it stays in the scene.
  EXPECT_EQ(app.AllObjects().size(), 0u);
  EXPECT_GE(app.log().Count(LogLevel::Error, "no template named 'NoSuchTemplate'"), 1u);
  GameObject* crate = app.Instantiate("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->GetComponent<Probe>()->value, 7);
  GameObject* parent = app.CreateGameObject("Parent");
  parent->transform().SetPosition({5, 0, 0});
  const Template* t = app.resources().LoadTemplate("Crate");
  // The position is given in world space even though a parent is passed. With the parent at x = 5,
  // a world x of 1 becomes a local x of 1 - 5 = -4.
  GameObject* placed = app.Instantiate(*t, {1, 2, 3}, math::Euler(0, 90, 0), &parent->transform());
  EXPECT_EQ(placed->transform().parent(), &parent->transform());
  EXPECT_NEAR(placed->transform().position().y, 2, 1e-5f);
  EXPECT_NEAR(placed->transform().localPosition().x, -4, 1e-5f);
}

}  // namespace
}  // namespace hf::engine
