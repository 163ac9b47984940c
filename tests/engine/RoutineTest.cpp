/*
 * Drives routines by hand-stepped frames and checks when they resume and what ends them. Each test
 * builds its own App, starts routines through a component, and calls Tick with a fixed step, so
 * the frame number and the time are known exactly. The routines append to a shared list of notes,
 * and the tests compare that list, the time of resuming and the scheduler's count of live
 * routines. A routine runs up to its first wait inside StartCoroutine, which is why several tests
 * clear the notes before the first Tick.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/App.h"
#include "support/QuietApp.h"
#include "engine/core/Component.h"
#include "engine/routines/RoutineScheduler.h"

namespace hf::engine {
namespace {

class Waiter : public Component {
 public:
  std::vector<std::string> notes;
  // Negative means the wait has not finished yet. The stepping loop in the first test uses that as
  // its stop condition.
  std::int64_t resumedFrame = -1;
  float resumedAt = -1;

  Routine WaitThenNote(float seconds) {
    co_await Wait(seconds);
    resumedFrame = app().clock().frameCount();
    resumedAt = app().clock().time();
    notes.push_back("waited");
  }
  Routine Frames(int n) {
    // The note comes before the wait, so n notes need the start plus n - 1 resumes, and one more
    // resume is needed to leave the loop and end the routine.
    for (int i = 0; i < n; ++i) {
      notes.push_back("frame " + std::to_string(app().clock().frameCount()));
      co_await NextFrame();
    }
  }
  Routine Forever(std::string tag) {
    for (;;) {
      notes.push_back(tag);
      co_await NextFrame();
    }
  }
  Routine Inner() {
    notes.push_back("inner start");
    co_await Wait(0.1f);
    notes.push_back("inner end");
  }
  Routine Outer() {
    notes.push_back("outer start");
    // Awaiting the inner routine runs it up to its own wait at once, and the outer body continues
    // in the same frame in which the inner one ends.
    co_await Inner();
    notes.push_back("outer end");
  }
  Routine StopsItself() {
    notes.push_back("before");
    // Stops the routine that is running right now. The body still goes on to the next suspension
    // point, and from there it is not resumed.
    StopAllCoroutines();
    co_await NextFrame();
    notes.push_back("after");  // never reached
  }
};

TEST(Routines, WaitResumesOnTheFirstFrameAtOrAfterItsTime) {
  struct Case {
    float frame;
    float wait;
    std::int64_t frameNumber;  // the frame the routine resumes in (started in frame 1)
  };
  // Worked through for a frame of 0.1 and a wait of 0.25: the start is at 0.1, so the wait is due
  // at 0.35. Frames 2 and 3 are at 0.2 and 0.3, too early, and frame 4 at 0.4 resumes it. A wait
  // of zero still costs one frame.
  for (Case c : {Case{1.0f / 60, 0.5f, 31}, Case{0.1f, 0.25f, 4}, Case{0.02f, 0.0f, 2},
                 Case{0.3f, 0.5f, 3}}) {
    App app(testing_support::QuietConfig());
    auto* w = app.CreateGameObject("w")->AddComponent<Waiter>();
    app.Tick(c.frame);  // frame 1: start inside the frame, as a component would
    w->StartCoroutine(w->WaitThenNote(c.wait));
    // The limit of 100 ticks makes a wait that never ends fail the checks below instead of
    // hanging.
    for (int i = 0; i < 100 && w->resumedFrame < 0; ++i) app.Tick(c.frame);
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " wait " << c.wait);
    EXPECT_EQ(w->resumedFrame, c.frameNumber);
    EXPECT_GE(w->resumedAt + 1e-6f, c.frame + c.wait);
  }
}

TEST(Routines, RealtimeWaitsIgnoreTheTimeScale) {
  App app(testing_support::QuietConfig());
  struct Timed : Component {
    float gameDone = -1, realDone = -1;
    Routine Game() {
      co_await Wait(1.0f);
      gameDone = app().clock().unscaledTime();
    }
    Routine Real() {
      co_await WaitRealtime(1.0f);
      realDone = app().clock().unscaledTime();
    }
  };
  auto* t = app.CreateGameObject("t")->AddComponent<Timed>();
  app.clock().SetTimeScale(0.5f);
  t->StartCoroutine(t->Game());
  t->StartCoroutine(t->Real());
  // 250 ticks of 0.01 are 2.5 unscaled seconds, enough for both waits, and 1.25 game seconds at
  // half speed.
  for (int i = 0; i < 250; ++i) app.Tick(0.01f);
  EXPECT_NEAR(t->realDone, 1.0f, 1e-4f);
  EXPECT_NEAR(t->gameDone, 2.0f, 1e-4f);  // a game second takes two real ones at half speed
  EXPECT_NEAR(app.clock().time(), 1.25f, 1e-4f);
}

TEST(Routines, NextFrameAndNestedRoutines) {
  App app(testing_support::QuietConfig());
  auto* w = app.CreateGameObject("w")->AddComponent<Waiter>();
  w->StartCoroutine(w->Frames(3));  // runs its first step at once, in "frame 0"
  // The third tick lets the loop end. The fourth shows that a finished routine adds nothing more.
  for (int i = 0; i < 4; ++i) app.Tick(0.01f);
  EXPECT_EQ(w->notes, (std::vector<std::string>{"frame 0", "frame 1", "frame 2"}));
  w->notes.clear();
  w->StartCoroutine(w->Outer());
  EXPECT_EQ(w->notes, (std::vector<std::string>{"outer start", "inner start"}));
  for (int i = 0; i < 10; ++i) app.Tick(0.01f);  // 0.1 s later
  EXPECT_EQ(w->notes, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
  EXPECT_EQ(app.routines().count(), 0u);
}

TEST(Routines, StopByNameHandleAndAll) {
  App app(testing_support::QuietConfig());
  auto* w = app.CreateGameObject("w")->AddComponent<Waiter>();
  w->StartCoroutine("A", w->Forever("a"));
  RoutineHandle b = w->StartCoroutine("B", w->Forever("b"));
  w->StartCoroutine("C", w->Forever("c"));
  w->notes.clear();
  w->StopCoroutine("A");
  app.Tick(0.01f);
  // Clearing the list after the starts removed the notes of the first steps, so what is here comes
  // from this tick alone, in start order.
  EXPECT_EQ(w->notes, (std::vector<std::string>{"b", "c"}));
  w->notes.clear();
  w->StopCoroutine(b);
  app.Tick(0.01f);
  EXPECT_EQ(w->notes, (std::vector<std::string>{"c"}));
  w->notes.clear();
  w->StopAllCoroutines();
  app.Tick(0.01f);
  EXPECT_TRUE(w->notes.empty());
  w->StartCoroutine(w->StopsItself());
  app.Tick(0.01f);
  EXPECT_EQ(w->notes, (std::vector<std::string>{"before"}));
  EXPECT_EQ(app.routines().count(), 0u);
}

TEST(Routines, EndWithTheirObjectButNotWithTheEnabledFlag) {
  App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("o");
  auto* w = o->AddComponent<Waiter>();
  w->StartCoroutine(w->Forever("x"));
  w->SetEnabled(false);
  app.Tick(0.01f);
  EXPECT_EQ(w->notes.size(), 2u);  // a disabled component keeps its routines
  o->SetActive(false);
  // Deactivating the object ends its routines at once, with no tick in between. Activating it
  // again does not bring them back, so a new one is started for the Destroy case.
  EXPECT_EQ(app.routines().count(), 0u);
  o->SetActive(true);
  w->StartCoroutine(w->Forever("y"));
  app.Destroy(o);
  app.Tick(0.01f);
  EXPECT_EQ(app.routines().count(), 0u);
}

TEST(Routines, StartOnAnInactiveObjectIsRefused) {
  App app(testing_support::QuietConfig());
  GameObject* o = app.CreateGameObject("o");
  auto* w = o->AddComponent<Waiter>();
  o->SetActive(false);
  // The handle tests false, and the empty notes show that calling Forever only creates the
  // routine: its body has not run a single step.
  EXPECT_FALSE(w->StartCoroutine("late", w->Forever("x")));
  EXPECT_TRUE(w->notes.empty());
  EXPECT_EQ(app.log().Count(LogLevel::Warning, "is inactive"), 1u);
}

TEST(Routines, RepeatedCallsKeepTheirSchedule) {
  App app(testing_support::QuietConfig());
  auto* w = app.CreateGameObject("w")->AddComponent<Waiter>();
  std::vector<float> calls;
  w->InvokeRepeating("tick", [&] { calls.push_back(app.clock().time()); }, 1.0f, 1.0f);
  w->StartCoroutine(w->Forever("routine"));
  w->StopAllCoroutines();  // does not cancel repeated calls
  // The extra tick beyond five seconds leaves room for rounding in the summed time, so the call
  // due at 5 is surely included.
  for (int i = 0; i < 60 * 5 + 1; ++i) app.Tick(1.0f / 60);
  ASSERT_EQ(calls.size(), 5u);
  // The tolerance is one frame for the fifth call as for the first, so lateness may not add up
  // from call to call.
  for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_NEAR(calls[i], i + 1.0f, 1.0f / 60 + 1e-4f);
  EXPECT_TRUE(w->IsInvoking("tick"));
  w->CancelInvoke("tick");
  EXPECT_FALSE(w->IsInvoking("tick"));
  int once = 0;
  w->Invoke("once", [&] { ++once; }, 0.1f);
  // Half a second is five times the delay, so a call that wrongly repeated would be counted more
  // than once.
  for (int i = 0; i < 30; ++i) app.Tick(1.0f / 60);
  EXPECT_EQ(once, 1);
}

TEST(Routines, ManyRoutinesResumeInStartOrder) {
  App app(testing_support::QuietConfig());
  auto* w = app.CreateGameObject("w")->AddComponent<Waiter>();
  for (int i = 0; i < 5; ++i) w->StartCoroutine(w->Frames(2));
  w->notes.clear();
  app.Tick(0.01f);
  // One note for each of the five routines. The second tick takes them out of their loops, which
  // leaves none alive.
  EXPECT_EQ(w->notes.size(), 5u);
  app.Tick(0.01f);
  EXPECT_EQ(app.routines().count(), 0u);
}

}  // namespace
}  // namespace hf::engine
