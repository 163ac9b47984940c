// The match scene's hit effects: blood on players, dirt on everything else, each kind
// served from its own pool and taken back when the effect has finished playing.
#pragma once

#include <memory>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "game/weapons/GameObjectPool.h"
#include "game/weapons/ParticleType.h"

namespace hf {

class ParticleData;

class ParticleManager : public engine::Component {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<ParticleManager>> Instance;

  ParticleData* particleData = nullptr;  // scene setting; "ParticleData" when not set
  std::unique_ptr<GameObjectPool> hitDirtParticlePool;
  std::unique_ptr<GameObjectPool> bloodParticlePool;

  void Awake() override;

  // Shows one effect at `position`, turned by the Euler angles `rotation` (degrees).
  void InstanceParticle(ParticleType type, engine::Vector3 position, engine::Vector3 rotation);
  // Takes a finished effect back into the pool of its kind; other values are ignored.
  void ReturnToPool(ParticleType particleType, engine::GameObject* gm);
};

}  // namespace hf
