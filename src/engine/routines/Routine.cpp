/*
 * Connects coroutines to the scheduler. The wait types record in the routine's entry where and
 * when to resume, while awaiting a Routine hands control directly to the child and back. The
 * entry's resumePoint follows the innermost frame, so a nested chain continues at its deepest
 * point.
 */
#include "engine/routines/Routine.h"

#include "engine/routines/RoutineScheduler.h"

namespace hf::engine {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation) {
    // The child is finished, so the next resume must target its caller.
    if (p.entry) p.entry->resumePoint = p.continuation;
    return p.continuation;
  }
  // The outermost routine returns control to whoever resumed it and stays suspended at its end,
  // where the scheduler can still read its error and destroy it.
  return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(Handle caller) noexcept {
  promise_type& child = handle_.promise();
  // Sharing the caller's entry lets waits inside the child suspend the whole chain.
  child.entry = caller.promise().entry;
  child.continuation = caller;
  if (child.entry) child.entry->resumePoint = handle_;
  return handle_;
}

void Routine::await_resume() const {
  // A child's exception surfaces at the caller's co_await, where it can be caught.
  if (handle_ && handle_.promise().error) std::rethrow_exception(handle_.promise().error);
}

namespace {
RoutineScheduler* SchedulerOf(Routine::Handle h) {
  RoutineEntry* e = h.promise().entry;
  return e ? e->scheduler : nullptr;
}
}  // namespace

void Wait::await_suspend(Routine::Handle h) const noexcept {
  if (auto* s = SchedulerOf(h)) {
    s->SuspendUntil(h.promise().entry, h, RoutineEntry::Until::GameTime, seconds);
  }
}

void WaitRealtime::await_suspend(Routine::Handle h) const noexcept {
  if (auto* s = SchedulerOf(h)) {
    s->SuspendUntil(h.promise().entry, h, RoutineEntry::Until::RealTime, seconds);
  }
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  if (auto* s = SchedulerOf(h)) s->SuspendUntil(h.promise().entry, h, RoutineEntry::Until::Frame, 0);
}

void WaitUntilTime::await_suspend(Routine::Handle h) const noexcept {
  if (auto* s = SchedulerOf(h)) s->SuspendAt(h.promise().entry, h, timeNs);
}

void WaitUntil::await_suspend(Routine::Handle h) noexcept {
  if (auto* s = SchedulerOf(h)) {
    s->SuspendUntil(h.promise().entry, h, RoutineEntry::Until::Predicate, 0, std::move(predicate));
  }
}

}  // namespace hf::engine
