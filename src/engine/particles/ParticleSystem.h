// A particle emitter without rendering: it keeps the times that decide what can be seen.
// Playing, it emits from Play for `duration` seconds (for ever while looping, until
// Stop), and each particle lives `startLifetime` seconds, so a system is alive while it
// emits or while its last particle lives. Time is the game clock's; nothing runs per frame.
//
// With play-on-awake it starts each time its object becomes active, which is how pooled
// effects replay; deactivating the object (or disabling the component) stops and clears it.
// The settings are taken at each Play: a change shows from the next one.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/Component.h"

namespace hf::engine {

enum class ParticleSystemStopBehavior { StopEmittingAndClear, StopEmitting };

class ParticleSystem : public Component {
 public:
  float duration = 1;  // seconds of emission per play; negative counts as 0
  bool looping = false;
  float startLifetime = 1;  // seconds each particle lives; negative counts as 0
  bool playOnAwake = true;

  // Starts emitting, unless it is emitting already or its object is inactive. Particles of
  // an earlier play live on. Child systems are those on the objects below this one.
  void Play(bool withChildren = true);
  // Ends the emission; the particles live out their lifetime unless cleared too.
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  // Removes the live particles; emission goes on if it is playing.
  void Clear(bool withChildren = true);

  // Emitting, or done emitting with particles still alive (then it stops by itself).
  bool isPlaying() const;
  bool isEmitting() const;
  bool isStopped() const { return !isPlaying(); }
  bool HasLiveParticles() const;
  // Emitting or with live particles, itself or (withChildren) any child system.
  bool IsAlive(bool withChildren = true) const;
  // Seconds since the current play began, wrapped by the duration while looping.
  float time() const;
  // Seconds since the current play began, not wrapped nor held at the duration (0 when
  // not playing): where each particle of this play is in its life, for drawing them.
  float playTime() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
  static constexpr std::int64_t kLongAgo = std::numeric_limits<std::int64_t>::min();

  template <class F>
  void ForSelfAndChildren(bool withChildren, F&& f);
  void PlaySelf();
  void StopSelf();
  void ClearSelf();
  // Moves the current emission's particles into the older ones.
  void CloseEmission();
  std::int64_t Now() const;

  bool playing_ = false;
  std::int64_t playStartNs_ = 0;
  // The current emission: particles born in [emitFromNs_, emitEndNs_] count as live.
  std::int64_t emitFromNs_ = 0;
  std::int64_t emitEndNs_ = kLongAgo;
  std::int64_t durationNs_ = 0;
  std::int64_t lifetimeNs_ = 0;
  // When the last particle of earlier emissions dies.
  std::int64_t olderParticlesEndNs_ = kLongAgo;
};

}  // namespace hf::engine
