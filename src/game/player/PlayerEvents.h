// The event hub of one player object: infection, respawn and death. Respawn and death
// are raised on the owner's copy and relayed as remote calls, so every copy of the
// player sees the same event with the same arguments.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "game/core/PlayerType.h"
#include "game/player/GameEvent.h"

namespace hf {

namespace net {
class NetworkView;
}

class PlayerEvents : public engine::Component {
 public:
  GameEvent<std::string, bool> OnPlayerInfection;  // skin, firstInfection
  GameEvent<PlayerType, std::string> OnPlayerRespawn;  // playerType, skin
  GameEvent<std::string> OnPlayerDeath;               // fromPlayerId

  // Raise here; on the owner's copy also sent to the other clients.
  void OnPlayerRespawnSendNetwork(PlayerType playerType, std::string skin);
  void OnPlayerDeathSendNetwork(std::string fromPlayerId);
  // The relayed forms, as another client receives them: raised only when the player's
  // owner sent them (nobody else speaks for a player's life), and never on the owner's
  // own copy, which raises its events itself.
  void OnPlayerRespawnReceived(PlayerType playerType, std::string skin);
  void OnPlayerDeathReceived(std::string fromPlayerId);

  void Awake() override;

 private:
  // Whether a relayed event on this copy comes from its owner.
  bool FromOwner(const char* call) const;

  net::NetworkView* view_ = nullptr;
};

}  // namespace hf
