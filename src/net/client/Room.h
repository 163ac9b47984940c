// The room this client is in, and the rooms of the lobby's list.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/client/Player.h"
#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"

namespace hf::net {

using RoomInfo = RoomListEntry;

struct RoomOptions {
  std::uint8_t maxPlayers = 0;  // 0: the server's limit
  bool isOpen = true, isVisible = true;
  std::uint32_t playerTtlMs = 0;
  // Stream writes a second of every client in the room: 0 (10, the default), 10, 20 or 30.
  std::uint8_t streamRate = 0;
  engine::ValueDict customRoomProperties;
  std::vector<std::string> customRoomPropertiesForLobby;
};

class Room {
 public:
  std::string name;
  std::uint8_t maxPlayers = 0;
  bool isOpen = true, isVisible = true;
  std::uint8_t streamRate = 10;  // stream writes a second, the room's setting
  engine::ValueDict customProperties;
  std::vector<std::string> lobbyKeys;
  std::int32_t masterClientId = 0;
  std::string scene;  // what the master client last loaded for the room
  // By actor number, inactive players included.
  std::map<std::int32_t, std::shared_ptr<Player>> players;

  std::size_t playerCount() const { return players.size(); }
  Player* GetPlayer(std::int32_t actor) const {
    auto it = players.find(actor);
    return it == players.end() ? nullptr : it->second.get();
  }
  const engine::Value* Get(const std::string& key) const {
    auto it = customProperties.find(key);
    return it == customProperties.end() ? nullptr : &it->second;
  }
  // The master when it is the server's own member, which the room does not list (no
  // nickname, no properties); null while a player or nobody is the master.
  Player* UnlistedMaster() const {
    if (masterClientId != kHostedActor || players.count(kHostedActor)) return nullptr;
    if (!unlistedMaster_) unlistedMaster_ = std::make_shared<Player>();
    unlistedMaster_->actorNumber = kHostedActor;
    return unlistedMaster_.get();
  }

 private:
  mutable std::shared_ptr<Player> unlistedMaster_;
};

}  // namespace hf::net
