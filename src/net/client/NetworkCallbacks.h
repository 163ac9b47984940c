// The notifications of the room network. Components that want them derive from
// NetworkBehaviour (which registers while enabled); other code may register any
// NetworkCallbacks with RoomClient::AddCallbacks.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "net/client/Room.h"
#include "net/protocol/Protocol.h"

namespace hf::net {

class NetworkCallbacks {
 public:
  virtual ~NetworkCallbacks() = default;
  virtual void OnConnectedToServer() {}
  virtual void OnJoinedLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomInfo>& /*rooms*/) {}
  virtual void OnCreatedRoom() {}
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnJoinRoomFailed(ErrorCode /*code*/, const std::string& /*message*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(Player& /*player*/) {}
  virtual void OnPlayerLeftRoom(Player& /*player*/) {}
  virtual void OnRoomPropertiesUpdate(const engine::ValueDict& /*changed*/) {}
  virtual void OnPlayerPropertiesUpdate(Player& /*player*/, const engine::ValueDict& /*changed*/) {}
  virtual void OnMasterClientSwitched(Player& /*newMaster*/) {}
  virtual void OnDisconnected(const std::string& /*reason*/) {}
  // The server refused an operation of this client.
  virtual void OnOperationRefused(Op /*op*/, ErrorCode /*code*/, const std::string& /*message*/) {}
};

// A component that receives the notifications while it is enabled.
class NetworkBehaviour : public engine::Component, public NetworkCallbacks {
 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace hf::net
