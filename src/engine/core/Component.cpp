/*
 * Applies changes of the enabled flag and hands a component's coroutines and timed calls to the
 * App's routine scheduler. Invoke calls become routines too, started with a final true;
 * CancelInvoke and IsInvoking pass the same flag, while the coroutine calls pass false or leave it
 * out. Hooks and coroutine starts run under an AppScope, so code reached from them finds this
 * component's App as the current one.
 */
#include "engine/core/Component.h"

#include "engine/core/App.h"
#include "engine/data/TypeRegistry.h"
#include "engine/routines/RoutineScheduler.h"

namespace hf::engine {

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // The flag is already stored, so a component that is not awake or whose object is inactive only
  // remembers the setting; no hook runs here.
  if (detached_ || !awoken_ || !gameObject_->activeInHierarchy()) return;
  AppScope scope(app());
  // enabledCalled_ flips before each hook, so a SetEnabled(false) made inside OnEnable finds it
  // set and gets its OnDisable.
  if (enabled && !enabledCalled_) {
    enabledCalled_ = true;
    OnEnable();
    if (!started_) app().QueueStart(*this);
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  AppScope scope(app());
  return app().routines().Start(*this, std::string(), std::move(routine));
}

RoutineHandle Component::StartCoroutine(std::string name, Routine routine) {
  AppScope scope(app());
  return app().routines().Start(*this, std::move(name), std::move(routine));
}

RoutineHandle Component::StartCoroutine(std::string_view name) {
  // A component without a registered type takes the same error path as an unknown name and returns
  // an empty handle.
  const RoutineInfo* info = typeInfo_ ? typeInfo_->FindRoutine(name) : nullptr;
  if (!info) {
    app().log().Error("Coroutine '" + std::string(name) + "' couldn't be started: '" +
                      (typeInfo_ ? typeInfo_->name : std::string("component")) +
                      "' has no routine of that name");
    return {};
  }
  AppScope scope(app());
  return app().routines().Start(*this, std::string(name), info->start(*this));
}

void Component::StopCoroutine(std::string_view name) { app().routines().Stop(*this, name); }
void Component::StopCoroutine(RoutineHandle handle) { app().routines().Stop(handle); }
void Component::StopAllCoroutines() { app().routines().StopAll(*this, false); }

namespace {
// Repeats keep to the schedule delay, delay + rate, ... rather than drifting by a frame
// each time.
Routine InvokeRoutine(std::function<void()> action, std::int64_t firstNs, std::int64_t rateNs,
                      bool repeat) {
  std::int64_t due = firstNs;
  co_await WaitUntilTime(due);
  for (;;) {
    action();
    if (!repeat) co_return;
    // Adds to the previous due time, not to the current time: a first call at 1.0 s with a rate of
    // 0.5 s is due again at 1.5 s and 2.0 s.
    due += rateNs;
    co_await WaitUntilTime(due);
  }
}

std::int64_t ToNs(float seconds) {
  return Clock::SecondsToNs(seconds);
}
}  // namespace

void Component::Invoke(std::string name, std::function<void()> action, float delay) {
  // Inside a physics step nowNs() is the step's time, so the delay counts from there. A negative
  // delay counts as zero.
  std::int64_t first = app().clock().nowNs() + ToNs(delay < 0 ? 0 : delay);
  app().routines().Start(*this, std::move(name), InvokeRoutine(std::move(action), first, 0, false),
                         true);
}

void Component::InvokeRepeating(std::string name, std::function<void()> action, float delay,
                                float rate) {
  if (rate <= 0) {
    app().log().Error("InvokeRepeating '" + name + "': the repeat rate must be above zero");
    return;
  }
  std::int64_t first = app().clock().nowNs() + ToNs(delay < 0 ? 0 : delay);
  app().routines().Start(*this, std::move(name),
                         InvokeRoutine(std::move(action), first, ToNs(rate), true), true);
}

void Component::CancelInvoke() { app().routines().StopAll(*this, true); }
void Component::CancelInvoke(std::string_view name) { app().routines().Stop(*this, name, true); }
bool Component::IsInvoking(std::string_view name) const {
  return app().routines().IsRunning(*this, name, true);
}

}  // namespace hf::engine
