/*
 * Answers what is visible from a few clock times instead of simulating particles. PlaySelf opens a
 * window of births, CloseEmission folds that window into olderParticlesEndNs_, and the queries
 * compare both with Now(). The public Play, Stop and Clear only spread these steps over the child
 * systems.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>

#include "engine/core/App.h"

namespace hf::engine {

namespace {
std::int64_t ToNs(float seconds) {
  return seconds > 0 ? Clock::SecondsToNs(seconds) : 0;
}
}  // namespace

std::int64_t ParticleSystem::Now() const {
  return app().clock().nowNs();
}

template <class F>
void ParticleSystem::ForSelfAndChildren(bool withChildren, F&& f) {
  if (!withChildren) {
    f(*this);
    return;
  }
  // Parents first, inactive children included (they refuse to play by themselves).
  for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>(true)) f(*p);
}

void ParticleSystem::Play(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& p) { p.PlaySelf(); });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForSelfAndChildren(withChildren, [behavior](ParticleSystem& p) {
    p.StopSelf();
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p.ClearSelf();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSelfAndChildren(withChildren, [](ParticleSystem& p) { p.ClearSelf(); });
}

void ParticleSystem::PlaySelf() {
  if (!isActiveAndEnabled() || isEmitting()) return;
  // Must run before the settings are reread: it dates the death of the earlier particles with the
  // lifetime they were born with.
  CloseEmission();
  std::int64_t now = Now();
  playing_ = true;
  playStartNs_ = now;
  emitFromNs_ = now;
  durationNs_ = ToNs(duration);
  emitEndNs_ = looping ? kNever : now + durationNs_;
  lifetimeNs_ = ToNs(startLifetime);
}

void ParticleSystem::StopSelf() {
  if (!playing_) return;
  CloseEmission();
  playing_ = false;
}

void ParticleSystem::ClearSelf() {
  olderParticlesEndNs_ = kLongAgo;
  // Only particles born from now on count.
  emitFromNs_ = std::max(emitFromNs_, Now());
}

// Keeps only the moment the last particle dies. Emission from 10 s to 12 s with a lifetime of 1 s
// leaves 13 s, even if closed later. Taking the earlier of end and now also keeps kNever out of
// the addition.
void ParticleSystem::CloseEmission() {
  std::int64_t lastBirth = std::min(emitEndNs_, Now());
  if (emitFromNs_ <= lastBirth) {
    olderParticlesEndNs_ = std::max(olderParticlesEndNs_, lastBirth + lifetimeNs_);
  }
  // A start later than the end marks an empty window, so closing again adds nothing.
  emitFromNs_ = 0;
  emitEndNs_ = kLongAgo;
}

bool ParticleSystem::isEmitting() const {
  return playing_ && Now() < emitEndNs_;
}

// The window includes its end, so a play with duration 0 never emits by isEmitting, yet its single
// instant of birth still leaves particles for one lifetime.
bool ParticleSystem::HasLiveParticles() const {
  std::int64_t now = Now();
  if (now < olderParticlesEndNs_) return true;
  std::int64_t lastBirth = std::min(emitEndNs_, now);
  return emitFromNs_ <= lastBirth && lastBirth + lifetimeNs_ > now;
}

bool ParticleSystem::isPlaying() const {
  return playing_ && (isEmitting() || HasLiveParticles());
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  if (isEmitting() || HasLiveParticles()) return true;
  if (!withChildren) return false;
  for (ParticleSystem* p : gameObject().GetComponentsInChildren<ParticleSystem>(true)) {
    if (p != this && (p->isEmitting() || p->HasLiveParticles())) return true;
  }
  return false;
}

float ParticleSystem::time() const {
  if (!playing_) return 0;
  std::int64_t elapsed = Now() - playStartNs_;
  // With a duration of 2 s, 5 s after Play a looping system reads 1 and a single play is held at
  // 2. The test uses the stored end, as `looping` may have changed since Play.
  if (emitEndNs_ == kNever) elapsed = durationNs_ > 0 ? elapsed % durationNs_ : 0;
  return static_cast<float>(static_cast<double>(std::min(elapsed, durationNs_)) * 1e-9);
}

float ParticleSystem::playTime() const {
  if (!playing_) return 0;
  return static_cast<float>(static_cast<double>(Now() - playStartNs_) * 1e-9);
}

void ParticleSystem::OnEnable() {
  if (playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
  // Stopping first moves the current particles into the older ones, which ClearSelf then forgets.
  StopSelf();
  ClearSelf();
}

}  // namespace hf::engine
