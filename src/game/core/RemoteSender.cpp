/*
 * Works out who made the remote call a component is handling and tests that sender against the
 * room's master or a view's owner. The message is picked up once, at construction, so an instance
 * describes the call being handled then. Without a message the local player stands in, and without
 * a client the answers fall back to 0 or null. The Require checks build on the From tests and
 * report a failure through Refuse.
 */
#include "game/core/RemoteSender.h"

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "game/netsync/StreamFaults.h"
#include "net/client/Player.h"
#include "net/client/Room.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {

// client_ is declared before message_, so it is already set when message_ is read from it.
RemoteSender::RemoteSender(const engine::Component& receiver)
    : app_(receiver.app()),
      client_(net::RoomClient::Of(app_)),
      message_(client_ ? client_->CurrentMessage() : nullptr) {}

std::int32_t RemoteSender::actor() const {
  if (message_) return message_->senderActor;
  return client_ ? client_->LocalPlayer().actorNumber : 0;
}

const net::Player* RemoteSender::player() const {
  if (message_) return message_->sender;
  return client_ ? &client_->LocalPlayer() : nullptr;
}

double RemoteSender::time() const {
  if (message_) return message_->timestamp;
  return client_ ? client_->Time() : 0.0;
}

bool RemoteSender::FromHere() const {
  return !message_ || (client_ && message_->senderActor == client_->LocalPlayer().actorNumber);
}

// By actor number, not by player: a master the room lists no player for (the server's
// own referee) is still the master.
std::int32_t RemoteSender::MasterActor() const {
  const net::Room* room = client_ ? client_->CurrentRoom() : nullptr;
  return room ? room->masterClientId : 0;
}

bool RemoteSender::FromMaster() const {
  const std::int32_t master = MasterActor();
  // Outside a room the master is 0, and actor() is 0 without a client; the first test keeps those
  // two zeros from matching.
  return master != 0 && actor() == master;
}

bool RemoteSender::FromOwner(const net::NetworkView& view) const {
  // A scene view belongs to whoever is the master.
  const std::int32_t owner = view.ownerActorNr() != 0 ? view.ownerActorNr() : MasterActor();
  return owner != 0 && actor() == owner;
}

bool RemoteSender::Refuse(std::string_view kind, std::string_view why) const {
  StreamFaults::Report(app_, actor(), kind, why);
  return false;
}

bool RemoteSender::RequireMaster(std::string_view call) const {
  if (FromMaster()) return true;
  return Refuse(std::string(call) + " refused", "not sent by the master client");
}

bool RemoteSender::RequireOwner(std::string_view call, const net::NetworkView& view) const {
  if (FromOwner(view)) return true;
  return Refuse(std::string(call) + " refused", "not sent by the player whose view it is");
}

}  // namespace hf
