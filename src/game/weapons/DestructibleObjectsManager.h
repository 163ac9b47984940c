// One per match scene, beside the match controller: every breakable object of the map,
// so that all of them can be made whole when the next round starts.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace hf {

class DestructibleObjectsManager : public engine::Component {
 public:
  std::vector<engine::Ref<engine::GameObject>> destructibleObjects;  // tagged "Destructible"

  void Awake() override;
  void ResetAllObjects();
};

}  // namespace hf
