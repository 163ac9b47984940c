/*
 * Checks how methods and components registered by name are reached: remote calls with packed
 * arguments, messages, animation events, routines and components created from their type name.
 * Registry() ties the names to the methods of Health, and SendMessage looks for a name among the
 * kinds given by its flags on the components of an object. Health notes each call it receives, so
 * the tests can tell what ran and with which converted arguments, while refusals are read from the
 * App's log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/TypeRegistry.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

// The one-byte underlying type matters: it decides the form in which a value is packed as an
// argument.
enum class Side : std::uint8_t { Spectator = 0, Human = 1, Zombie = 2 };

// Each method appends its name, with its arguments where it has some, to calls, so a test sees
// both that it ran and what reached it.
class Health : public Component {
 public:
  std::vector<std::string> calls;
  void TakeDamage(float damage, Vector3 from, std::string attacker) {
    calls.push_back("TakeDamage " + std::to_string(static_cast<int>(damage)) + " " +
                    std::to_string(static_cast<int>(from.x)) + " " + attacker);
  }
  void Respawn(Side side, std::vector<std::int32_t> spawns) {
    calls.push_back("Respawn " + std::to_string(static_cast<int>(side)) + " " +
                    std::to_string(spawns.size()));
  }
  void Secret() { calls.push_back("Secret"); }
  void OnReload() { calls.push_back("OnReload"); }
  Routine Countdown() {
    calls.push_back("Countdown");
    // Suspends the routine, so "Countdown done" is noted only once a Tick has resumed it.
    co_await NextFrame();
    calls.push_back("Countdown done");
  }
};

// A subclass: methods of the base apply to it too.
class BossHealth : public Health {};

// Each method is registered under a single kind, which decides the SendMessage flags that reach
// it. Base<Health> lets BossHealth answer to the inherited methods without listing them again.
std::shared_ptr<const TypeRegistry> Registry() {
  auto r = std::make_shared<TypeRegistry>();
  RegisterEngineTypes(*r);
  r->AddComponent<Health>("Health")
      .RemoteCall("TakeDamage", &Health::TakeDamage)
      .RemoteCall("Respawn", &Health::Respawn)
      .Message("Secret", &Health::Secret)
      .AnimationEvent("OnReload", &Health::OnReload)
      .RoutineMethod("Countdown", &Health::Countdown);
  r->AddComponent<BossHealth>("BossHealth").Base<Health>();
  return r;
}

AppConfig Config() { return testing_support::QuietConfig("test", Registry()); }

TEST(Registry, RemoteCallsConvertTheirArgumentsAndRefuseMismatches) {
  App app(Config());
  GameObject* o = app.CreateGameObject("player");
  auto* h = o->AddComponent<Health>();
  auto* boss = o->AddComponent<BossHealth>();  // added in code: the type is still known
  ASSERT_NE(boss->typeInfo(), nullptr);
  EXPECT_EQ(boss->typeInfo()->name, "BossHealth");

  ValueArray ok = PackValues(25.0f, Vector3(3, 0, 0), std::string("Noob1"));
  // The result counts the components that took the call: Health and BossHealth on the same object.
  EXPECT_EQ(SendMessage(*o, "TakeDamage", ok, kRemoteCall), 2);
  EXPECT_EQ(h->calls, (std::vector<std::string>{"TakeDamage 25 3 Noob1"}));
  EXPECT_EQ(boss->calls, h->calls);

  ValueArray respawn = PackValues(Side::Zombie, std::vector<std::int32_t>{4, 7});
  EXPECT_EQ(respawn[0], Value(std::uint8_t{2}));  // a one-byte enumeration travels as a byte
  EXPECT_EQ(SendMessage(*o, "Respawn", respawn, kRemoteCall), 2);
  EXPECT_EQ(h->calls.back(), "Respawn 2 2");

  // Arguments that TakeDamage must refuse, with the text expected in the log.
  struct Bad {
    ValueArray args;
    const char* error;
  };
  // Types must match exactly: the int 25 is not widened to the float the method takes. The
  // messages number arguments from 1.
  const Bad bad[] = {
      {PackValues(25.0f), "expected 3 arguments, got 1"},
      {PackValues(25, Vector3(0), std::string("x")), "argument 1 has the wrong type (int)"},
      {PackValues(25.0f, Vector3(0), 7), "argument 3 has the wrong type (int)"},
  };
  for (const Bad& b : bad) {
    app.log().Clear();
    std::size_t before = h->calls.size();
    EXPECT_EQ(SendMessage(*o, "TakeDamage", b.args, kRemoteCall), 0);
    EXPECT_EQ(h->calls.size(), before);
    // Both components refuse, so the error appears twice; clearing the log for each case keeps the
    // counts apart.
    EXPECT_EQ(app.log().Count(LogLevel::Error, b.error), 2u) << b.error;
  }
}

TEST(Registry, MethodKindsAreKeptApart) {
  App app(Config());
  GameObject* o = app.CreateGameObject("player");
  auto* h = o->AddComponent<Health>();
  // A peer may not reach a method that is not a remote call.
  EXPECT_EQ(SendMessage(*o, "Secret", {}, kRemoteCall), 0);
  EXPECT_EQ(SendMessage(*o, "OnReload", {}, kRemoteCall), 0);
  EXPECT_EQ(SendMessage(*o, "OnReload", {}, kAnimationEvent), 1);
  EXPECT_EQ(SendMessage(*o, "Secret", {}, kMessage), 1);
  // An unknown name reaches nothing even with all three flags set.
  EXPECT_EQ(SendMessage(*o, "NoSuchMethod", {}, kMessage | kRemoteCall | kAnimationEvent), 0);
  EXPECT_EQ(h->calls, (std::vector<std::string>{"OnReload", "Secret"}));
}

TEST(Registry, ComponentsAndRoutinesByName) {
  App app(Config());
  GameObject* o = app.CreateGameObject("holder");
  auto made = app.registry().CreateComponent("Health");
  ASSERT_NE(made, nullptr);
  // The new component belongs to the caller until Attach takes it over and returns the plain
  // pointer.
  auto* h = static_cast<Health*>(o->Attach(std::move(made)));
  EXPECT_EQ(o->GetComponent("Health"), h);
  EXPECT_EQ(app.registry().CreateComponent("Nope"), nullptr);
  EXPECT_TRUE(h->StartCoroutine("Countdown"));
  // An unknown routine name returns false and logs an error.
  EXPECT_FALSE(h->StartCoroutine("NoSuchRoutine"));
  EXPECT_EQ(app.log().Count(LogLevel::Error, "has no routine of that name"), 1u);
  // One frame is enough to carry the routine past its wait to the end.
  app.Tick(0.01f);
  EXPECT_EQ(h->calls, (std::vector<std::string>{"Countdown", "Countdown done"}));
}

}  // namespace
}  // namespace hf::engine
