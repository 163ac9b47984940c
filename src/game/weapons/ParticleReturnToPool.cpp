/*
 * Polls a particle system while its object is active and gives the object up once the effect has
 * died out.
 */
#include "game/weapons/ParticleReturnToPool.h"

#include "engine/core/App.h"
#include "game/weapons/ParticleManager.h"

namespace hf {

void ParticleReturnToPool::Awake() {
  if (!particleSystem) particleSystem = GetComponent<engine::ParticleSystem>();
}

void ParticleReturnToPool::OnEnable() {
  StartCoroutine("CheckIfAlive", CheckIfAlive());
}

engine::Routine ParticleReturnToPool::CheckIfAlive() {
  while (true) {
    // Waiting comes first, so a new effect has half a second before its first check.
    co_await engine::Wait(0.5f);
    engine::ParticleSystem* system = particleSystem.Get();
    if (system && system->IsAlive(true)) continue;
    ParticleManager* manager = ParticleManager::Instance.Get(app()).Get();
    if (manager) {
      manager->ReturnToPool(particleType, &gameObject());
    } else {
      // With no manager there is no pool to return to, so the object is just hidden.
      gameObject().SetActive(false);
    }
    co_return;
  }
}

}  // namespace hf
