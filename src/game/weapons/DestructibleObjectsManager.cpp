/*
 * Lists the tagged objects once, at Awake, and resets that list on request; objects created later
 * are not in it, and entries destroyed since or lacking the component are skipped.
 */
#include "game/weapons/DestructibleObjectsManager.h"

#include "engine/core/App.h"
#include "game/weapons/DestructibleObjects.h"

namespace hf {

void DestructibleObjectsManager::Awake() {
  destructibleObjects.clear();
  for (engine::GameObject* object : app().FindGameObjectsWithTag("Destructible")) {
    destructibleObjects.emplace_back(object);
  }
}

void DestructibleObjectsManager::ResetAllObjects() {
  for (const engine::Ref<engine::GameObject>& ref : destructibleObjects) {
    engine::GameObject* object = ref.Get();
    DestructibleObjects* d = object ? object->GetComponent<DestructibleObjects>() : nullptr;
    if (d) d->ResetObject();
  }
}

}  // namespace hf
