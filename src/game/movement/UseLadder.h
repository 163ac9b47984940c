// Ladder handling of the local player: which ladder it holds. Latching and climbing come
// with the rest of movement; letting go is here already, because death lets go too.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf {

class FPSController;

class UseLadder : public engine::Component {
 public:
  engine::Ref<engine::GameObject> currentLadder;
  engine::Ref<FPSController> fpsController;

  void Awake() override;
  void UnlatchLadder();
};

}  // namespace hf
