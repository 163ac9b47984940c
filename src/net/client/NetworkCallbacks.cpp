/*
 * Puts a component on the room client's callback list while it is enabled; without a client
 * nothing happens.
 */
#include "net/client/NetworkCallbacks.h"

#include "engine/core/App.h"
#include "net/client/RoomClient.h"

namespace hf::net {

void NetworkBehaviour::OnEnable() {
  if (RoomClient* c = RoomClient::Of(app())) c->AddCallbacks(this);
}

void NetworkBehaviour::OnDisable() {
  if (RoomClient* c = RoomClient::Of(app())) c->RemoveCallbacks(this);
}

}  // namespace hf::net
