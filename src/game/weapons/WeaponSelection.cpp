/*
 * Builds the weapon slot bar and passes taps on. Awake collects the slot template and the weapon
 * database, AddWeapon turns a database entry into a slot, and a tap comes back through OnSelect to
 * the OnSelectWeapon event. The object name that Setup gives a slot is also the key by which
 * RemoveWeapon finds it.
 */
#include "game/weapons/WeaponSelection.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "game/hud/GameUI.h"
#include "game/match/GameManager.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "game/weapons/WeaponSlotElement.h"

namespace hf {

void WeaponSelection::Awake() {
  Instance.Get(app()) = this;
  slotTemplate = app().resources().LoadTemplate("WeaponSlotElement");
  if (!slotTemplate) app().log().Error("WeaponSelection: no \"WeaponSlotElement\" template");
  // Without a match controller the database stays null, and AddWeapon then reports each name as
  // not found.
  if (GameManager* match = GameManager::Instance->Get()) weaponDatabase = match->weaponDatabase;
  weaponSlotElements.clear();
}

void WeaponSelection::AddWeapon(std::string name) {
  WeaponData* data = weaponDatabase ? weaponDatabase->FindHuman(name) : nullptr;
  if (!data) {
    app().log().Error("Оружие не найдено " + name);
    return;
  }
  // Silent, because Awake has already logged the missing template.
  if (!slotTemplate) return;
  GameUI* ui = GameUI::Instance->Get();
  engine::GameObject* object =
      app().Instantiate(*slotTemplate, ui ? ui->weaponSlotsRoot.Get() : nullptr);
  WeaponSlotElement* slot = object ? object->GetComponent<WeaponSlotElement>() : nullptr;
  if (!slot) {
    app().log().Error("WeaponSelection: the slot template has no WeaponSlotElement");
    if (object) app().Destroy(object);
    return;
  }
  object->transform().SetLocalScale(engine::Vector3(1.0f));
  // The callback holds a reference it can test, not a bare this, so a tap after the bar is gone
  // does nothing.
  engine::Ref<WeaponSelection> self(this);
  slot->Setup(data->name(), data->icon, [self](std::string tapped) {
    if (WeaponSelection* bar = self.Get()) bar->OnSelect(std::move(tapped));
  });
  weaponSlotElements.emplace_back(slot);
}

void WeaponSelection::RemoveWeapon(std::string name) {
  for (auto it = weaponSlotElements.begin(); it != weaponSlotElements.end(); ++it) {
    WeaponSlotElement* slot = it->Get();
    if (!slot || slot->name() != name) continue;
    // The object is fetched before erase, which invalidates the iterator. Only the first slot of
    // that name goes; a weapon added twice keeps its second.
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
