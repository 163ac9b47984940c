/*
 * Checks how long particle systems live and when they count as emitting, playing or alive, for
 * single systems, for systems nested under each other and for templates loaded from the test
 * assets. The tests step an App in small fixed frames and compare the game time at which a system
 * dies with its emission time plus one particle lifetime. Activating the object starts a system
 * that plays on awake, so its settings have to be in place by then. Stopping, clearing,
 * deactivating and replaying are then tried at known times.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/data/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleTypes.h"

namespace hf::engine {
namespace {

// The times expected below are whole multiples of this, so each death falls on a frame boundary
// and the tolerance can stay far below one frame.
constexpr float kFrame = 0.01f;

// Registers the engine's component types and points at the ui test assets, from which the
// HitEffect and Smoke templates are instantiated by name.
AppConfig ParticleConfig() {
  auto r = std::make_shared<TypeRegistry>();
  RegisterEngineTypes(*r);
  AppConfig c;
  c.echoLog = false;
  c.assetsDir = HF_TEST_ASSETS_DIR "/ui";
  c.registry = r;
  return c;
}

// The system is already playing when this returns, with its emission starting at the current game
// time. A parent makes it part of that parent's effect.
ParticleSystem* MakeSystem(App& app, float duration, float lifetime, bool looping,
                           Transform* parent = nullptr) {
  GameObject* o = app.CreateGameObject("effect", parent);
  o->SetActive(false);  // set up first; it plays when activated
  auto* p = o->AddComponent<ParticleSystem>();
  p->duration = duration;
  p->startLifetime = lifetime;
  p->looping = looping;
  o->SetActive(true);
  return p;
}

// Steps the App in frames of kFrame until `alive` turns false; returns the game time then,
// or -1 if it is still true after `limit` seconds.
float TimeOfDeath(App& app, const std::function<bool()>& alive, float limit = 10) {
  // The check comes before the tick, so something already dead returns the current time without a
  // step. The limit is compared with the App's clock, which makes it a point in game time and not
  // a span from this call.
  while (app.clock().time() <= limit) {
    if (!alive()) return app.clock().time();
    app.Tick(kFrame);
  }
  // No expected time is negative, so running into the limit fails the caller's comparison.
  return -1;
}

TEST(Particles, LifeFollowsEmissionAndTheLastParticle) {
  struct Case {
    const char* name;
    float duration, lifetime;
    bool looping;
    std::function<void(App&, ParticleSystem&)> act;  // at t = 0.3
    float death;                                     // game time
    float realDeath;                                 // unscaled time
  };
  // Left alone, a duration of 1 and a lifetime of 0.5 give a death at 1.5. Stopped at 0.3, the
  // last particle is born then and lives to 0.8. At half speed the 1.2 s of game time left after
  // 0.3 take 2.4 s of unscaled time, 2.7 in all.
  const Case cases[] = {
      {"a burst lives its duration and then one lifetime", 1, 0.5f, false, nullptr, 1.5f, 1.5f},
      {"no lifetime: only while emitting", 1, 0, false, nullptr, 1, 1},
      {"stopped early: its last particles still live out", 1, 0.5f, false,
       [](App&, ParticleSystem& p) { p.Stop(); }, 0.8f, 0.8f},
      {"stopped and cleared: gone at once", 1, 0.5f, false,
       [](App&, ParticleSystem& p) {
         p.Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
       },
       0.3f, 0.3f},
      {"a looping system lives until stopped, then one lifetime", 1, 0.5f, true,
       [](App&, ParticleSystem& p) { p.Stop(); }, 0.8f, 0.8f},
      {"cleared while emitting: it goes on emitting", 1, 0.5f, false,
       [](App&, ParticleSystem& p) { p.Clear(); }, 1.5f, 1.5f},
      {"played again while emitting: no restart", 1, 0.5f, false,
       [](App&, ParticleSystem& p) { p.Play(); }, 1.5f, 1.5f},
      {"deactivated: stopped and cleared", 1, 0.5f, true,
       [](App&, ParticleSystem& p) { p.gameObject().SetActive(false); }, 0.3f, 0.3f},
      {"it follows the game clock: slowed, it takes longer", 1, 0.5f, false,
       [](App& a, ParticleSystem&) { a.clock().SetTimeScale(0.5f); }, 1.5f, 0.3f + 1.2f / 0.5f},
  };
  for (const Case& c : cases) {
    App app(ParticleConfig());
    ParticleSystem* p = MakeSystem(app, c.duration, c.lifetime, c.looping);
    EXPECT_TRUE(p->isPlaying()) << c.name << ": play-on-awake";
    while (app.clock().time() < 0.3f - 1e-4f) app.Tick(kFrame);
    // Cases without an action leave the system to run its course.
    if (c.act) c.act(app, *p);
    EXPECT_NEAR(TimeOfDeath(app, [&] { return p->IsAlive(); }), c.death, 1e-4f) << c.name;
    // Has to be read before another tick, while the clock still stands at the moment of death.
    EXPECT_NEAR(app.clock().unscaledTime(), c.realDeath, 1e-4f) << c.name;
    EXPECT_FALSE(p->isPlaying()) << c.name << ": it stops by itself once dead";
  }
}

TEST(Particles, EmissionAndPlayStateAlongTheWay) {
  App app(ParticleConfig());
  ParticleSystem* p = MakeSystem(app, 1, 0.5f, false);
  for (int i = 0; i < 50; ++i) app.Tick(kFrame);
  EXPECT_TRUE(p->isEmitting());
  EXPECT_NEAR(p->time(), 0.5f, 1e-4f);
  for (int i = 0; i < 60; ++i) app.Tick(kFrame);  // t = 1.1
  EXPECT_FALSE(p->isEmitting());
  EXPECT_TRUE(p->isPlaying()) << "done emitting, particles still alive";
  EXPECT_TRUE(p->HasLiveParticles());

  // Played again after its emission: a new emission, the old particles live on.
  p->Play();
  EXPECT_TRUE(p->isEmitting());
  // A replay counts its emission from 0 again.
  EXPECT_NEAR(p->time(), 0, 1e-6f);
  p->Stop(true, ParticleSystemStopBehavior::StopEmitting);
  // Stop ends playing at once even though particles remain, whereas a system that ran out of
  // emission by itself, as above, still counts as playing.
  EXPECT_FALSE(p->isPlaying());
  EXPECT_TRUE(p->IsAlive()) << "the first emission's last particle lives until 1.5";
  EXPECT_NEAR(TimeOfDeath(app, [&] { return p->IsAlive(); }), 1.6f, 1e-4f)
      << "and the second's, born at 1.1, until 1.6";
}

TEST(Particles, ChildSystemsKeepTheirParentAlive) {
  App app(ParticleConfig());
  // All three start at 0, so alone they would end at 0.2 + 0.1 = 0.3, 0.2 + 1 = 1.2 and 0.5 + 1 =
  // 1.5.
  ParticleSystem* parent = MakeSystem(app, 0.2f, 0.1f, false);
  ParticleSystem* child = MakeSystem(app, 0.2f, 1, false, &parent->transform());
  ParticleSystem* grandchild = MakeSystem(app, 0.5f, 1, false, &child->transform());

  // Passing false asks about this system alone; the default includes the systems below it.
  EXPECT_NEAR(TimeOfDeath(app, [&] { return parent->IsAlive(false); }), 0.3f, 1e-4f);
  EXPECT_TRUE(parent->IsAlive()) << "its children still live";
  EXPECT_NEAR(TimeOfDeath(app, [&] { return parent->IsAlive(); }), 1.5f, 1e-4f)
      << "the grandchild's last particle, born at 0.5, dies at 1.5";

  // Stop with children reaches every system below; without, only the one called.
  parent->Play();
  app.Tick(kFrame);
  parent->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(parent->IsAlive(false));
  // The Play above restarted the children too, and the Stop without children left them running.
  EXPECT_TRUE(child->isEmitting());
  parent->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_FALSE(parent->IsAlive());
  EXPECT_FALSE(grandchild->isPlaying());
  // An inactive child neither plays nor keeps the parent alive.
  child->gameObject().SetActive(false);
  parent->Play();
  EXPECT_TRUE(parent->isEmitting());
  EXPECT_FALSE(child->isPlaying());
  // Its own object was not switched off; it is inactive through the child above it.
  EXPECT_FALSE(grandchild->isPlaying());
  float replayed = app.clock().time();
  // With the systems below out of play, the parent's own 0.2 + 0.1 counts again, measured from the
  // replay.
  EXPECT_NEAR(TimeOfDeath(app, [&] { return parent->IsAlive(); }), replayed + 0.3f, 1e-4f);
}

TEST(Particles, PooledTemplateReplaysEachTimeItIsActivated) {
  App app(ParticleConfig());
  GameObject* effect = app.Instantiate("HitEffect");
  ASSERT_NE(effect, nullptr);
  auto* root = effect->GetComponent<ParticleSystem>();
  auto* sparks = effect->transform().Find("Sparks")->gameObject().GetComponent<ParticleSystem>();
  EXPECT_EQ(root->duration, 0.2f);
  EXPECT_EQ(sparks->startLifetime, 1.0f);

  // The second round must match the first, which shows that activation starts the effect afresh.
  // Times are taken relative to each round's start because the clock runs on.
  for (int round = 0; round < 2; ++round) {
    float start = app.clock().time();
    EXPECT_TRUE(root->isPlaying()) << "round " << round;
    EXPECT_TRUE(sparks->isPlaying()) << "round " << round;
    EXPECT_NEAR(TimeOfDeath(app, [&] { return root->IsAlive(false); }), start + 0.5f, 1e-4f);
    // The Sparks child outlasts the root: its particles live 1 s, so the whole effect ends 1.2 s
    // after activation.
    EXPECT_NEAR(TimeOfDeath(app, [&] { return root->IsAlive(); }), start + 1.2f, 1e-4f);
    // Back to the pool, and out again a little later.
    effect->SetActive(false);
    for (int i = 0; i < 10; ++i) app.Tick(kFrame);
    effect->SetActive(true);
  }

  // Taken back while still alive: nothing of it lives on.
  app.Tick(kFrame);
  effect->SetActive(false);
  EXPECT_FALSE(root->IsAlive());
  effect->SetActive(true);
  EXPECT_TRUE(root->IsAlive());
}

TEST(Particles, WithoutPlayOnAwakeItWaitsForPlay) {
  App app(ParticleConfig());
  GameObject* smoke = app.Instantiate("Smoke");
  ASSERT_NE(smoke, nullptr);
  auto* p = smoke->GetComponent<ParticleSystem>();
  EXPECT_FALSE(p->IsAlive());
  p->Play();
  for (int i = 0; i < 500; ++i) app.Tick(kFrame);
  EXPECT_TRUE(p->isEmitting()) << "looping";
  p->Stop();
  // 500 frames reach 5 s, where the emission stops; the last particle then lives 2 s more.
  EXPECT_NEAR(TimeOfDeath(app, [&] { return p->IsAlive(); }), 7.0f, 1e-4f);
  smoke->SetActive(false);
  p->Play();
  EXPECT_FALSE(p->isPlaying()) << "an inactive object does not play";
}

}  // namespace
}  // namespace hf::engine
