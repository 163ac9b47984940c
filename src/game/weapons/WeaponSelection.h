// The HUD's weapon slot bar: one slot per weapon the local human carries, in the order
// they were added, under the HUD's weaponSlotsRoot. Tapping a slot reports its weapon's
// name through OnSelectWeapon, to which the weapon manager subscribes.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/player/GameEvent.h"

namespace hf::engine {
class Template;
}

namespace hf {

class WeaponDatabase;
class WeaponSlotElement;

class WeaponSelection : public engine::Component {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<WeaponSelection>> Instance;

  GameEvent<std::string> OnSelectWeapon;
  const engine::Template* slotTemplate = nullptr;  // the resource "WeaponSlotElement"
  WeaponDatabase* weaponDatabase = nullptr;        // the match controller's
  std::vector<engine::Ref<WeaponSlotElement>> weaponSlotElements;

  void Awake() override;

  // Adds a slot for a human weapon of the database; other names log an error.
  void AddWeapon(std::string name);
  void RemoveWeapon(std::string name);
  void ResetWeapons();
  void OnSelect(std::string name);
};

}  // namespace hf
