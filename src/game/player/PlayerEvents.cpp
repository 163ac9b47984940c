/*
 * Runs the local handlers first and then, on the owner's copy alone, calls the same method on the
 * other clients; their copies do not own the view, so the call ends there.
 */
#include "game/player/PlayerEvents.h"

#include "net/view/NetworkView.h"

namespace hf {

void PlayerEvents::Awake() { view_ = GetComponent<net::NetworkView>(); }

void PlayerEvents::OnPlayerRespawnSendNetwork(PlayerType playerType, std::string skin) {
  OnPlayerRespawn.Invoke(playerType, skin);
  if (view_ && view_->IsMine()) {
    view_->Call("OnPlayerRespawnSendNetwork", net::RpcTarget::Others, playerType, skin);
  }
}

void PlayerEvents::OnPlayerDeathSendNetwork(std::string fromPlayerId) {
  OnPlayerDeath.Invoke(fromPlayerId);
  if (view_ && view_->IsMine()) {
    view_->Call("OnPlayerDeathSendNetwork", net::RpcTarget::Others, fromPlayerId);
  }
}

}  // namespace hf
