/*
 * Lends out copies of one template: Get takes from the front of the queue, and ReturnToPool adds
 * at the back. Setup has to supply the template before a copy can be made.
 */
#include "game/weapons/GameObjectPool.h"

#include "engine/core/App.h"
#include "engine/data/ObjectDef.h"

namespace hf {

void GameObjectPool::Setup(const engine::Template* prefab_, const std::string& parentName) {
  prefab = prefab_;
  if (!parentName.empty()) parent = app_->CreateGameObject(parentName);
}

engine::Transform* GameObjectPool::parentTransform() const {
  engine::GameObject* p = parent.Get();
  return p ? &p->transform() : nullptr;
}

engine::GameObject* GameObjectPool::Get() {
  // Copies destroyed behind the pool's back (a scene change) are skipped, not handed out.
  while (!objects.empty() && !objects.front()) objects.pop_front();
  if (objects.empty()) AddObjects(1);
  // Still empty when there is no template or the copy could not be created.
  if (objects.empty()) return nullptr;
  engine::GameObject* gm = objects.front().Get();
  objects.pop_front();
  gm->SetActive(true);
  return gm;
}

void GameObjectPool::AddObjects(int count) {
  if (!prefab) {
    app_->log().Error("GameObjectPool: no template to copy");
    return;
  }
  for (int i = 0; i < count; ++i) {
    engine::GameObject* gm = app_->Instantiate(*prefab);
    if (!gm) return;
    ++created_;
    gm->SetActive(false);
    gm->transform().SetParent(parentTransform());
    objects.emplace_back(gm);
  }
}

// Nothing checks whether the object is already queued, so it must be returned once per Get, or two
// callers could receive the same copy.
void GameObjectPool::ReturnToPool(engine::GameObject* gm) {
  if (!gm) return;
  gm->SetActive(false);
  objects.emplace_back(gm);
}

}  // namespace hf
