#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/ParticleData.h"
#include "game/weapons/ParticleManager.h"
#include "game/weapons/ParticleReturnToPool.h"
#include "game/weapons/ParticleType.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"

namespace hf {

void RegisterWeaponTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<HitBox>("HitBox").Field("multiplier", &HitBox::multiplier);

  // Hit effects and the weapon slot bar.
  registry.AddEnum<ParticleType>(
      {{"HitDirt", ParticleType::HitDirt}, {"Blood", ParticleType::Blood}});
  registry.AddAsset<ParticleData>("ParticleData").Field("particles", &ParticleData::particles);
  registry.AddComponent<ParticleManager>("ParticleManager")
      .Field("particleData", &ParticleManager::particleData);
  registry.AddComponent<ParticleReturnToPool>("ParticleReturnToPool")
      .Field("particleType", &ParticleReturnToPool::particleType)
      .RoutineMethod("CheckIfAlive", &ParticleReturnToPool::CheckIfAlive);
  registry.AddComponent<WeaponSelection>("WeaponSelection");
  registry.AddComponent<WeaponSlotElement>("WeaponSlotElement")
      .Field("icon", &WeaponSlotElement::icon)
      .Field("iconName", &WeaponSlotElement::iconName)
      .Message("OnClick", &WeaponSlotElement::OnClick);
}

}  // namespace hf
