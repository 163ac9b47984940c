// One row of the lobby's room list: shows a room's name, map, mode and players, and
// joins it when its button is used, unless the room is full.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"
#include "net/client/Room.h"

namespace hf {

class ServerListElement : public engine::Component {
 public:
  engine::Ref<engine::Text> server_name;
  engine::Ref<engine::Text> server_map;
  engine::Ref<engine::Text> server_mode;
  engine::Ref<engine::Text> server_players;
  net::RoomInfo room_info;

  void Setup(const net::RoomInfo& entry);
  void JoinServer();
};

}  // namespace hf
