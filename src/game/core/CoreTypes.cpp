/*
 * Registers the player types under their data file names, and the network object manager as a
 * component without data fields.
 */
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerType.h"

namespace hf {

void RegisterCoreTypes(engine::TypeRegistry& registry) {
  registry.AddEnum<PlayerType>(
      {{"Spectator", PlayerType::Spectator}, {"Human", PlayerType::Human}, {"Zombie", PlayerType::Zombie}});
  registry.AddComponent<NetworkObjectManager>("NetworkObjectManager");
}

}  // namespace hf
