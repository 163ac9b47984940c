#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/UseLadder.h"

namespace hf {

void RegisterMovementTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<FPSController>("FPSController").Field("state", &FPSController::state);
  registry.AddComponent<UseLadder>("UseLadder").Field("fpsController", &UseLadder::fpsController);
  registry.AddComponent<MouseLookCustom>("MouseLookCustom")
      .Field("cameraTransform", &MouseLookCustom::cameraTransform);
}

}  // namespace hf
