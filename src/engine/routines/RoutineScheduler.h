// Owns and resumes every started routine of an App. Routines resume once per frame,
// after Update, in the order they were started; each entry belongs to a component and
// ends with it.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/routines/Routine.h"

namespace hf::engine {

class Clock;
class Component;
class GameObject;
class Log;
class RoutineScheduler;

struct RoutineEntry {
  enum class Until { Frame, GameTime, RealTime, Predicate };

  RoutineScheduler* scheduler = nullptr;
  std::uint64_t id = 0;
  std::string name;
  Component* owner = nullptr;   // valid while the entry is live: the owner stops it first
  Routine::Handle root;
  std::coroutine_handle<> resumePoint;
  Until until = Until::Frame;
  std::int64_t wakeNs = 0;
  std::int64_t readyFrame = 0;  // never resumes in the frame it suspended
  std::function<bool()> predicate;
  bool invoke = false;
  bool running = false;
  bool stopRequested = false;
  bool finished = false;
};

class RoutineScheduler {
 public:
  RoutineScheduler(const Clock& clock, Log& log) : clock_(clock), log_(log) {}
  ~RoutineScheduler();
  RoutineScheduler(const RoutineScheduler&) = delete;
  RoutineScheduler& operator=(const RoutineScheduler&) = delete;

  // Runs the routine up to its first suspension and keeps it if it has not ended.
  RoutineHandle Start(Component& owner, std::string name, Routine routine, bool invoke = false);
  void Stop(RoutineHandle handle);
  void Stop(const Component& owner, std::string_view name, bool invoke = false);
  // Stops the routines (invoke false), the repeated calls (invoke true) of `owner`.
  void StopAll(const Component& owner, bool invoke);
  // Both kinds: used when the owner's object is deactivated or destroyed.
  void StopEverything(const Component& owner);
  void StopAllEntries();
  bool IsRunning(RoutineHandle handle) const;
  bool IsRunning(const Component& owner, std::string_view name, bool invoke) const;

  // Resumes every routine whose wait is over. Called once per frame.
  void ResumeDue();
  std::size_t count() const { return live_; }

  // Used by the awaitables.
  void SuspendUntil(RoutineEntry* entry, std::coroutine_handle<> at, RoutineEntry::Until until,
                    float seconds, std::function<bool()> predicate = {});
  void SuspendAt(RoutineEntry* entry, std::coroutine_handle<> at, std::int64_t gameNs);

 private:
  void Resume(RoutineEntry& e);
  void Finish(RoutineEntry& e);
  void RequestStop(RoutineEntry& e);
  template <class Match>
  void StopWhere(const Component& owner, Match match);
  bool Due(const RoutineEntry& e) const;

  const Clock& clock_;
  Log& log_;
  std::vector<std::unique_ptr<RoutineEntry>> entries_;
  std::vector<std::unique_ptr<RoutineEntry>> spare_;
  std::uint64_t nextId_ = 1;
  std::size_t live_ = 0;
  int resumeDepth_ = 0;
};

}  // namespace hf::engine
