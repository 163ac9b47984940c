/*
 * Owns the started routines and resumes them when their waits are over. Start runs a routine up to
 * its first wait, the wait stores its condition through SuspendUntil or SuspendAt, and ResumeDue
 * tests it with Due on later frames. Finish ends a routine but leaves its entry in entries_, since
 * loops may be walking the list; ResumeDue removes such entries after its pass and keeps them for
 * reuse.
 */
#include "engine/routines/RoutineScheduler.h"

#include <cmath>
#include <exception>

#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"

namespace hf::engine {

RoutineScheduler::~RoutineScheduler() { StopAllEntries(); }

RoutineHandle RoutineScheduler::Start(Component& owner, std::string name, Routine routine,
                                      bool invoke) {
  if (!routine.valid()) return {};
  if (!owner.gameObject().activeInHierarchy()) {
    log_.Warning("Coroutine '" + name + "' couldn't be started because the game object '" +
                 owner.name() + "' is inactive!");
    return {};
  }
  std::unique_ptr<RoutineEntry> e;
  if (!spare_.empty()) {
    e = std::move(spare_.back());
    spare_.pop_back();
    *e = RoutineEntry{};
  } else {
    e = std::make_unique<RoutineEntry>();
  }
  e->scheduler = this;
  e->id = nextId_++;
  e->name = std::move(name);
  e->owner = &owner;
  e->invoke = invoke;
  // The entry now owns the coroutine frame; Finish destroys it.
  e->root = routine.Release();
  e->root.promise().entry = e.get();
  e->resumePoint = e->root;
  RoutineEntry* raw = e.get();
  entries_.push_back(std::move(e));
  ++owner.routineCount_;
  ++live_;
  RoutineHandle handle{raw->id};
  // The routine may already be finished when Start returns, in which case the handle is non-empty
  // but IsRunning is false.
  Resume(*raw);
  return handle;
}

void RoutineScheduler::Resume(RoutineEntry& e) {
  e.running = true;
  ++resumeDepth_;
  e.resumePoint.resume();
  --resumeDepth_;
  e.running = false;
  // Only the root's error is checked, because an uncaught error in an awaited child is rethrown
  // into its caller and so reaches the root.
  if (auto err = e.root.promise().error) {
    std::string what = "unknown error";
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& ex) {
      what = ex.what();
    } catch (...) {
    }
    log_.Error("Routine '" + e.name + "' of '" + e.owner->name() + "' failed: " + what);
    Finish(e);
    return;
  }
  // A stop asked for while the routine ran is carried out here, now that it has suspended.
  if (e.root.done() || e.stopRequested) Finish(e);
}

void RoutineScheduler::Finish(RoutineEntry& e) {
  if (e.finished) return;
  e.finished = true;
  --live_;
  --e.owner->routineCount_;
  e.predicate = {};
  // Destroying the frame runs the destructors of its locals; the entry is already
  // finished, so anything they stop or start here is handled as usual.
  if (auto root = std::exchange(e.root, {})) root.destroy();
}

void RoutineScheduler::RequestStop(RoutineEntry& e) {
  if (e.finished) return;
  if (e.running) {
    e.stopRequested = true;  // the frame is on the stack; destroy it once it suspends
  } else {
    Finish(e);
  }
}

// Ids come from a counter and a reused entry gets a new one, so an old handle cannot stop a later
// routine.
void RoutineScheduler::Stop(RoutineHandle handle) {
  if (!handle) return;
  for (auto& e : entries_) {
    if (e->id == handle.id) {
      RequestStop(*e);
      return;
    }
  }
}

template <class Match>
void RoutineScheduler::StopWhere(const Component& owner, Match match) {
  // The count of live routines spares owners without any the walk over the list.
  if (owner.routineCount_ == 0) return;
  // Stopping may start or end other routines; walk by index over the growing list.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // The reference survives growth of the list, which holds pointers to the entries.
    RoutineEntry& e = *entries_[i];
    if (!e.finished && e.owner == &owner && match(e)) RequestStop(e);
  }
}

// Name and `invoke` must both match, so a routine started with the other flag under the same name
// keeps running.
void RoutineScheduler::Stop(const Component& owner, std::string_view name, bool invoke) {
  StopWhere(owner, [&](const RoutineEntry& e) { return e.invoke == invoke && e.name == name; });
}

void RoutineScheduler::StopAll(const Component& owner, bool invoke) {
  StopWhere(owner, [&](const RoutineEntry& e) { return e.invoke == invoke; });
}

void RoutineScheduler::StopEverything(const Component& owner) {
  StopWhere(owner, [](const RoutineEntry&) { return true; });
}

void RoutineScheduler::StopAllEntries() {
  for (std::size_t i = 0; i < entries_.size(); ++i) RequestStop(*entries_[i]);
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
  for (auto& e : entries_) {
    // A routine that has been asked to stop no longer counts as running, even while it is still
    // executing.
    if (e->id == handle.id) return !e->finished && !e->stopRequested;
  }
  return false;
}

bool RoutineScheduler::IsRunning(const Component& owner, std::string_view name, bool invoke) const {
  if (owner.routineCount_ == 0) return false;
  for (auto& e : entries_) {
    if (!e->finished && !e->stopRequested && e->owner == &owner && e->invoke == invoke &&
        e->name == name) {
      return true;
    }
  }
  return false;
}

bool RoutineScheduler::Due(const RoutineEntry& e) const {
  // The frame test comes first, so even Wait(0) resumes on the next frame at the earliest, and a
  // predicate is not called before then.
  if (e.readyFrame > clock_.frameCount()) return false;
  switch (e.until) {
    case RoutineEntry::Until::Frame: return true;
    case RoutineEntry::Until::GameTime: return clock_.nowNs() >= e.wakeNs;
    case RoutineEntry::Until::RealTime: return clock_.unscaledNs() >= e.wakeNs;
    case RoutineEntry::Until::Predicate: return !e.predicate || e.predicate();
  }
  return true;
}

void RoutineScheduler::ResumeDue() {
  // Entries started during this pass have already run to their first wait and are not
  // due before the next frame, so walking up to the growing size is safe.
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    // Resuming may start routines and reallocate the list, so the entry is held by its own pointer
    // and not through the vector.
    RoutineEntry* e = entries_[i].get();
    if (e->finished || e->running || !Due(*e)) continue;
    Resume(*e);
  }
  // A pass called from inside a running routine must not compact: outer loops still hold indexes
  // into the list.
  if (resumeDepth_ != 0) return;
  // Live entries slide down in order, so routines keep resuming in the order they started: A,
  // finished B, C becomes A, C.
  std::size_t w = 0;
  for (std::size_t r = 0; r < entries_.size(); ++r) {
    if (entries_[r]->finished) {
      // Finished entries are kept for Start to reuse, up to this cap; those beyond it are freed.
      if (spare_.size() < 4096) spare_.push_back(std::move(entries_[r]));
    } else {
      entries_[w++] = std::move(entries_[r]);
    }
  }
  entries_.resize(w);
}

void RoutineScheduler::SuspendUntil(RoutineEntry* e, std::coroutine_handle<> at,
                                    RoutineEntry::Until until, float seconds,
                                    std::function<bool()> predicate) {
  // This may be a nested child's frame and not the root.
  e->resumePoint = at;
  e->until = until;
  e->readyFrame = clock_.frameCount() + 1;
  auto delta = Clock::SecondsToNs(seconds);
  // The wake time must be on the clock that Due reads for this kind of wait. Half a second taken
  // at 2 s of game time wakes at 2.5 s.
  e->wakeNs = (until == RoutineEntry::Until::RealTime ? clock_.unscaledNs() : clock_.nowNs()) + delta;
  e->predicate = std::move(predicate);
}

// Takes an absolute time, so nothing is added to the clock. A time already past resumes on the
// next frame.
void RoutineScheduler::SuspendAt(RoutineEntry* e, std::coroutine_handle<> at, std::int64_t gameNs) {
  e->resumePoint = at;
  e->until = RoutineEntry::Until::GameTime;
  e->readyFrame = clock_.frameCount() + 1;
  e->wakeNs = gameNs;
  e->predicate = {};
}

}  // namespace hf::engine
