/*
 * Holds at most one live player per nickname, and a name comes free again once its player object
 * is destroyed.
 */
#include "game/core/NetworkObjectManager.h"

#include "game/player/PlayerManager.h"

namespace hf {

bool NetworkObjectManager::AddPlayer(const std::string& name, PlayerManager* player) {
  auto it = players.find(name);
  // A destroyed player's leftover entry tests false, so the name can be taken again.
  if (it != players.end() && it->second) return false;
  players[name] = player;
  return true;
}

void NetworkObjectManager::RemovePlayer(const std::string& name) { players.erase(name); }

PlayerManager* NetworkObjectManager::GetPlayer(const std::string& name) const {
  auto it = players.find(name);
  return it == players.end() ? nullptr : it->second.Get();
}

}  // namespace hf
