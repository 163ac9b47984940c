// The game's types for data files: every component, data asset and enumeration that a
// scene, template or asset of assets/ may name, on top of the platform's own.
#pragma once

#include <memory>

namespace hf::engine {
class TypeRegistry;
}

namespace hf {

// One registration function per folder, each in that folder's *Types.cpp.
void RegisterCoreTypes(engine::TypeRegistry& registry);
void RegisterMatchTypes(engine::TypeRegistry& registry);
void RegisterPlayerTypes(engine::TypeRegistry& registry);
void RegisterMovementTypes(engine::TypeRegistry& registry);
void RegisterWeaponTypes(engine::TypeRegistry& registry);
void RegisterLobbyTypes(engine::TypeRegistry& registry);
void RegisterHudTypes(engine::TypeRegistry& registry);
void RegisterSettingsTypes(engine::TypeRegistry& registry);
void RegisterNetSyncTypes(engine::TypeRegistry& registry);

// Engine, physics, network and game types together.
void RegisterGameTypes(engine::TypeRegistry& registry);
// A shared registry with everything registered, built once.
std::shared_ptr<const engine::TypeRegistry> GameRegistry();

}  // namespace hf
