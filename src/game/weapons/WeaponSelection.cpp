#include "game/weapons/WeaponSelection.h"

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "game/hud/GameUI.h"
#include "game/match/GameManager.h"
#include "game/weapons/WeaponSlotElement.h"

namespace hf {

void WeaponSelection::Awake() {
  Instance.Get(app()) = this;
  slotTemplate = app().resources().LoadTemplate("WeaponSlotElement");
  if (!slotTemplate) app().log().Error("WeaponSelection: no \"WeaponSlotElement\" template");
  weaponSlotElements.clear();
}

void WeaponSelection::AddWeapon(std::string name) {
  // The weapon list arrives with the weapon data; until then no name is found.
  app().log().Error("Оружие не найдено " + name);
}

void WeaponSelection::RemoveWeapon(std::string name) {
  for (auto it = weaponSlotElements.begin(); it != weaponSlotElements.end(); ++it) {
    WeaponSlotElement* slot = it->Get();
    if (!slot || slot->name() != name) continue;
    engine::GameObject* object = &slot->gameObject();
    weaponSlotElements.erase(it);
    app().Destroy(object);
    return;
  }
  app().log().Error("Оружие не найдено " + name);
}

void WeaponSelection::ResetWeapons() {
  for (auto& slot : weaponSlotElements) {
    if (WeaponSlotElement* s = slot.Get()) app().Destroy(&s->gameObject());
  }
  weaponSlotElements.clear();
}

void WeaponSelection::OnSelect(std::string name) {
  OnSelectWeapon.Invoke(std::move(name));
}

}  // namespace hf
