/*
 * Serves hit effects from two pools, which Awake creates and fills from the particle data.
 * InstanceParticle takes an object out and places it; the object comes back through ReturnToPool,
 * which must be given the same kind so that it lands in the pool it came from.
 */
#include "game/weapons/ParticleManager.h"

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/math/MathUtil.h"
#include "game/weapons/ParticleData.h"

namespace hf {

void ParticleManager::Awake() {
  Instance.Get(app()) = this;
  if (!particleData) particleData = app().resources().Load<ParticleData>("ParticleData");
  // Both pools exist before the data is checked, because the other methods dereference them
  // without a test even when loading failed.
  hitDirtParticlePool = std::make_unique<GameObjectPool>(app());
  bloodParticlePool = std::make_unique<GameObjectPool>(app());
  if (!particleData) {
    app().log().Error("ParticleManager: no \"ParticleData\"; hits show no effects");
    return;
  }
  hitDirtParticlePool->Setup(particleData->GetParticle(ParticleType::HitDirt), "hitDirtParticle");
  bloodParticlePool->Setup(particleData->GetParticle(ParticleType::Blood), "bloodParticle");
}

void ParticleManager::InstanceParticle(ParticleType type, engine::Vector3 position,
                                       engine::Vector3 rotation) {
  // Any kind other than HitDirt is served from the blood pool.
  GameObjectPool& pool = type == ParticleType::HitDirt ? *hitDirtParticlePool : *bloodParticlePool;
  engine::GameObject* gm = pool.Get();
  if (!gm) return;
  gm->transform().SetPositionAndRotation(position, engine::math::Euler(rotation));
}

void ParticleManager::ReturnToPool(ParticleType particleType, engine::GameObject* gm) {
  switch (particleType) {
    case ParticleType::Blood:
      bloodParticlePool->ReturnToPool(gm);
      break;
    case ParticleType::HitDirt:
      hitDirtParticlePool->ReturnToPool(gm);
      break;
  }
}

}  // namespace hf
