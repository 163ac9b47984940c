/*
 * Registers the look sync with its camera and upper body chain, and the animation sync without
 * fields, since its Start looks up the references.
 */
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/netsync/PlayerAnimationSync.h"
#include "game/netsync/V_LookSync.h"

namespace hf {

void RegisterNetSyncTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<V_LookSync>("V_LookSync")
      .Field("camera", &V_LookSync::camera)
      .Field("upperBodyChain", &V_LookSync::upperBodyChain);
  registry.AddComponent<PlayerAnimationSync>("PlayerAnimationSync");
}

}  // namespace hf
