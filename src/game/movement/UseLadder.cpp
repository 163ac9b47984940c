#include "game/movement/UseLadder.h"

#include "engine/core/GameObject.h"
#include "game/movement/FPSController.h"

namespace hf {

void UseLadder::Awake() {
  if (!fpsController) fpsController = GetComponent<FPSController>();
}

void UseLadder::UnlatchLadder() {
  currentLadder = nullptr;
  if (fpsController) fpsController->OffLadder();
}

}  // namespace hf
