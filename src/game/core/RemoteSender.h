// Who sent the remote call a component is handling, checked against who the rules let
// make it. The server checks only who may speak for which view and target, so a member
// of the room can still send a master's decision or speak on another player's view;
// every receiver checks the sender itself, and a refused call does nothing.
//
// A call that did not come through the room network (a direct call of this client's
// own code) counts as sent by the local player.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf::engine {
class App;
class Component;
}  // namespace hf::engine

namespace hf::net {
class NetworkView;
class Player;
class RoomClient;
struct MessageInfo;
}  // namespace hf::net

namespace hf {

class RemoteSender {
 public:
  // The call `receiver` is handling now.
  explicit RemoteSender(const engine::Component& receiver);

  // The sender's actor number (the local player's for a direct call).
  std::int32_t actor() const;
  // The sending player, or null when it has left the room.
  const net::Player* player() const;
  // Network time of the call: when the server passed it on, or now for a direct call.
  double time() const;

  // This client's own call: a direct one, or its own call to all.
  bool FromHere() const;
  // The room's current master client.
  bool FromMaster() const;
  // The player who owns `view` (the master for a scene view).
  bool FromOwner(const net::NetworkView& view) const;

  // Writes one warning per sender and kind on this App ("<kind> from actor N: why") and
  // returns false, so that a check reads `if (!ok) return sender.Refuse(...)`.
  bool Refuse(std::string_view kind, std::string_view why) const;
  // FromMaster() / FromOwner(view), refusing `call` when not.
  bool RequireMaster(std::string_view call) const;
  bool RequireOwner(std::string_view call, const net::NetworkView& view) const;

 private:
  std::int32_t MasterActor() const;  // 0 outside a room

  engine::App& app_;
  net::RoomClient* client_ = nullptr;
  const net::MessageInfo* message_ = nullptr;
};

}  // namespace hf
