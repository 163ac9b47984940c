/*
 * Checks that a static AppStatic member holds a separate value for each App, both with two Apps
 * side by side on one thread and with each App ticked on its own thread. Controller writes itself
 * and a count into its statics from Awake without naming an App; the tests then read them back
 * through Get with an App, or through the App that an AppScope makes current.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/App.h"
#include "support/QuietApp.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"

namespace hf::engine {
namespace {

// A component with a static "Instance", the way the game's controllers have one.
class Controller : public Component {
 public:
  static inline AppStatic<Ref<Controller>> Instance;
  static inline AppStatic<int> counter;
  void Awake() override {
    Instance = this;
    ++counter.Get();
  }
};

TEST(AppStatics, EachAppHasItsOwnValue) {
  App a(testing_support::QuietConfig("a")), b(testing_support::QuietConfig("b"));
  auto* ca = a.CreateGameObject("ca")->AddComponent<Controller>();
  auto* cb = b.CreateGameObject("cb")->AddComponent<Controller>();
  // Goes through the first component's own App, so b's count reaches 2 while a's stays at 1.
  cb->gameObject().app().CreateGameObject("cb2")->AddComponent<Controller>();
  EXPECT_EQ(Controller::Instance.Get(a).Get(), ca);
  EXPECT_EQ(Controller::counter.Get(a), 1);
  EXPECT_EQ(Controller::counter.Get(b), 2);
  EXPECT_NE(Controller::Instance.Get(b).Get(), ca);
  {
    AppScope scope(a);
    EXPECT_EQ(Controller::Instance->Get(), ca);  // through the current App
  }
  // Destroy only schedules the removal; the Tick carries it out.
  a.Destroy(&ca->gameObject());
  a.Tick(0.01f);
  EXPECT_FALSE(Controller::Instance.Get(a));  // a destroyed instance reads as none
  EXPECT_TRUE(Controller::Instance.Get(b));
}

TEST(AppStatics, AppsSteppedOnSeparateThreadsStayApart) {
  App a(testing_support::QuietConfig("a")), b(testing_support::QuietConfig("b"));
  auto run = [](App& app, int objects) {
    for (int i = 0; i < objects; ++i) {
      app.CreateGameObject("c")->AddComponent<Controller>();
      app.Tick(0.01f);
    }
  };
  std::thread ta(run, std::ref(a), 200);
  std::thread tb(run, std::ref(b), 300);
  ta.join();
  tb.join();
  // A count shared by both Apps would mix the two loops' 500 increments.
  EXPECT_EQ(Controller::counter.Get(a), 200);
  EXPECT_EQ(Controller::counter.Get(b), 300);
}

}  // namespace
}  // namespace hf::engine
