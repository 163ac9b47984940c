/*
 * Raises respawn and death locally first and then, on the owner's copy, sends the same arguments
 * to the other clients. There the call lands in a receiver that checks the sender and raises the
 * event without sending it on, so a relay goes one hop and stops.
 */
#include "game/player/PlayerEvents.h"

#include <string>

#include "game/core/RemoteSender.h"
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

// The view is tested first because both later checks need it; the owner's own client refuses
// because it has already raised the event.
bool PlayerEvents::FromOwner(const char* call) const {
  RemoteSender sender(*this);
  if (!view_) return sender.Refuse(std::string(call) + " refused", "the player has no view");
  if (view_->IsMine()) {
    return sender.Refuse(std::string(call) + " refused", "sent to the player's own client");
  }
  return sender.RequireOwner(call, *view_);
}

void PlayerEvents::OnPlayerRespawnReceived(PlayerType playerType, std::string skin) {
  if (FromOwner("OnPlayerRespawnSendNetwork")) OnPlayerRespawn.Invoke(playerType, skin);
}

void PlayerEvents::OnPlayerDeathReceived(std::string fromPlayerId) {
  if (FromOwner("OnPlayerDeathSendNetwork")) OnPlayerDeath.Invoke(fromPlayerId);
}

}  // namespace hf
