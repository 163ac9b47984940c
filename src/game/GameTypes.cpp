/*
 * Collects the types of the engine, physics, network and game in one registry, lower layers first.
 * GameRegistry does this on first use and then hands every caller the same read-only instance.
 */
#include "game/GameTypes.h"

#include "engine/EngineTypes.h"
#include "engine/data/TypeRegistry.h"
#include "net/NetTypes.h"
#include "physics/PhysicsSetup.h"

namespace hf {

void RegisterGameTypes(engine::TypeRegistry& registry) {
  engine::RegisterEngineTypes(registry);
  physics::RegisterPhysicsTypes(registry);
  net::RegisterNetTypes(registry);
  RegisterCoreTypes(registry);
  RegisterMatchTypes(registry);
  RegisterPlayerTypes(registry);
  RegisterMovementTypes(registry);
  RegisterWeaponTypes(registry);
  RegisterLobbyTypes(registry);
  RegisterHudTypes(registry);
  RegisterSettingsTypes(registry);
  RegisterNetSyncTypes(registry);
}

std::shared_ptr<const engine::TypeRegistry> GameRegistry() {
  // The language initialises a local static once even if several threads arrive together, so the
  // registration is not repeated.
  static const std::shared_ptr<const engine::TypeRegistry> registry = [] {
    auto r = std::make_shared<engine::TypeRegistry>();
    RegisterGameTypes(*r);
    return r;
  }();
  return registry;
}

}  // namespace hf
