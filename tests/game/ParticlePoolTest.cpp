// Pooled hit effects: a pool grows only while more effects are alive at once than it
// holds, and an effect goes back to its pool once it has finished playing.
#include <gtest/gtest.h>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "game/GameTypes.h"
#include "game/weapons/ParticleManager.h"
#include "game/weapons/ParticleReturnToPool.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

class Particles : public ::testing::Test {
 protected:
  Particles() : app(testing_support::QuietConfig("particles", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    app.Instantiate("ParticleManager");
    manager = ParticleManager::Instance.Get(app).Get();
  }
  void RunFor(float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.02f + 0.5f); ++i) app.Tick(0.02f);
  }

  engine::App app;
  ParticleManager* manager = nullptr;
};

TEST_F(Particles, AFinishedEffectGoesBackAndTheNextHitReusesIt) {
  engine::AppScope scope(app);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(ErrorLines(app), "");
  GameObjectPool& dirt = *manager->hitDirtParticlePool;

  manager->InstanceParticle(ParticleType::HitDirt, engine::Vector3(1, 2, 3),
                            engine::Vector3(0, 90, 0));
  ASSERT_EQ(dirt.createdCount(), 1u);
  engine::Transform* parent = dirt.parentTransform();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->gameObject().name(), "hitDirtParticle");
  ASSERT_EQ(parent->childCount(), 1u);
  engine::GameObject* effect = &parent->GetChild(0)->gameObject();
  EXPECT_TRUE(effect->activeSelf());
  EXPECT_EQ(effect->transform().position(), engine::Vector3(1, 2, 3));
  EXPECT_NEAR(effect->transform().eulerAngles().y, 90, 1e-3);
  EXPECT_EQ(manager->bloodParticlePool->createdCount(), 0u);

  // The dust child lives 0.8 s: the test at 0.5 s finds it alive, the one at 1 s does not.
  RunFor(0.9f);
  EXPECT_TRUE(effect->activeSelf());
  RunFor(0.2f);
  EXPECT_FALSE(effect->activeSelf());
  EXPECT_EQ(dirt.pooledCount(), 1u);

  manager->InstanceParticle(ParticleType::HitDirt, engine::Vector3(0), engine::Vector3(0));
  EXPECT_EQ(dirt.createdCount(), 1u);
  EXPECT_TRUE(effect->activeSelf());
  EXPECT_EQ(dirt.pooledCount(), 0u);
}

TEST_F(Particles, EffectsAliveAtOnceGrowThePoolWhichNeverShrinks) {
  engine::AppScope scope(app);
  for (int i = 0; i < 3; ++i) {
    manager->InstanceParticle(ParticleType::Blood, engine::Vector3(0), engine::Vector3(0));
  }
  GameObjectPool& blood = *manager->bloodParticlePool;
  EXPECT_EQ(blood.createdCount(), 3u);
  EXPECT_EQ(blood.parentTransform()->gameObject().name(), "bloodParticle");
  RunFor(1.1f);
  EXPECT_EQ(blood.pooledCount(), 3u);
  // Two at once now come from the pool; the size stays that of the busiest moment.
  for (int i = 0; i < 2; ++i) {
    manager->InstanceParticle(ParticleType::Blood, engine::Vector3(0), engine::Vector3(0));
  }
  EXPECT_EQ(blood.createdCount(), 3u);
  EXPECT_EQ(blood.pooledCount(), 1u);
  EXPECT_EQ(manager->hitDirtParticlePool->createdCount(), 0u);

  // A returned effect of another kind goes to its own pool; an unknown kind is ignored.
  engine::GameObject* loose = app.CreateGameObject("loose");
  manager->ReturnToPool(static_cast<ParticleType>(7), loose);
  EXPECT_TRUE(loose->activeSelf());
  EXPECT_EQ(blood.pooledCount(), 1u);
}

}  // namespace
}  // namespace hf::testing
