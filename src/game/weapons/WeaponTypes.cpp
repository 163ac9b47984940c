#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/weapons/HitBox.h"

namespace hf {

void RegisterWeaponTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<HitBox>("HitBox").Field("multiplier", &HitBox::multiplier);
}

}  // namespace hf
