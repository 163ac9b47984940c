// Handing physics events to the components of an object, after the physics work that
// found them is done.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace hf::physics::detail {

// Calls `hook(component)` on each component the object had when called, skipping those
// destroyed meanwhile, while the object lives and is active and `hook` returns true.
template <class Hook>
void SendToComponents(const engine::Ref<engine::GameObject>& object, Hook hook) {
  engine::GameObject* o = object.Get();
  if (!o) return;
  std::vector<engine::Ref<engine::Component>> targets;
  targets.reserve(o->components().size());
  for (auto& c : o->components()) targets.emplace_back(c.get());
  for (auto& ref : targets) {
    o = object.Get();
    if (!o || !o->activeInHierarchy()) return;
    engine::Component* c = ref.Get();
    if (c && !hook(*c)) return;
  }
}

}  // namespace hf::physics::detail
