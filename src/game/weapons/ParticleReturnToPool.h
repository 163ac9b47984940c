// On each pooled effect: every time the object is activated it checks twice a second
// whether the effect still shows, and hands the object back to its pool once it does not.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/routines/Routine.h"
#include "game/weapons/ParticleType.h"

namespace hf {

class ParticleReturnToPool : public engine::Component {
 public:
  ParticleType particleType = ParticleType::HitDirt;  // the pool it belongs to
  engine::Ref<engine::ParticleSystem> particleSystem;

  void Awake() override;
  void OnEnable() override;

  // The routine "CheckIfAlive".
  engine::Routine CheckIfAlive();
};

}  // namespace hf
