// A first-in first-out pool of inactive copies of one template. It grows by one copy
// whenever it is asked for more than it holds and never shrinks, so creating objects
// happens only while the number alive at once climbs.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace hf::engine {
class App;
class Template;
}  // namespace hf::engine

namespace hf {

class GameObjectPool {
 public:
  explicit GameObjectPool(engine::App& app) : app_(&app) {}

  // Keeps the template; a non-empty parentName makes an empty scene object of that name
  // the parent of every copy.
  void Setup(const engine::Template* prefab, const std::string& parentName);
  // The oldest pooled copy, activated; a new one when the pool is empty. Null only when
  // there is no template to copy.
  engine::GameObject* Get();
  void AddObjects(int count);
  // Deactivates the object and queues it for reuse.
  void ReturnToPool(engine::GameObject* gm);

  std::size_t pooledCount() const { return objects.size(); }
  // Every copy this pool ever made (its size).
  std::size_t createdCount() const { return created_; }
  engine::Transform* parentTransform() const;

  const engine::Template* prefab = nullptr;
  engine::Ref<engine::GameObject> parent;
  std::deque<engine::Ref<engine::GameObject>> objects;

 private:
  engine::App* app_;
  std::size_t created_ = 0;
};

}  // namespace hf
