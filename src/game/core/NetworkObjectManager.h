// The scene's registry from nickname to the root component of that player's object,
// local and remote players alike.
#pragma once

#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/MonoSingleton.h"

namespace hf {

class PlayerManager;

class NetworkObjectManager : public engine::Component, public MonoSingleton<NetworkObjectManager> {
 public:
  std::map<std::string, engine::Ref<PlayerManager>> players;

  // Adds an entry; a name already present keeps its earlier entry (false).
  bool AddPlayer(const std::string& name, PlayerManager* player);
  void RemovePlayer(const std::string& name);
  // Null when there is none (or it has been destroyed).
  PlayerManager* GetPlayer(const std::string& name) const;
};

}  // namespace hf
