// Lobby actions done the way a player does them: through the lobby scene's widgets
// (the create-room panel's selectors, slider and name field, the room list's rows).
// Each returns an empty string when done, or why it could not be done.
#pragma once

#include <string>

namespace hf {
class Lobby;
}
namespace hf::engine {
class App;
}
namespace hf::net {
class RoomClient;
}

namespace hf::sim {

struct RoomRequest {
  std::string name;  // empty: the lobby names it
  std::string mode;  // empty: as preselected
  std::string map;   // empty: as preselected
  int size = 0;      // 0: as preselected
};

// The App's lobby when it can take an action now: the lobby scene is up and its
// client is connected and in the lobby (not joining, not in a room). Null otherwise.
Lobby* ReadyLobby(engine::App& app, net::RoomClient& client);
bool RoomListed(const net::RoomClient& client, const std::string& name);

std::string CreateRoom(engine::App& app, Lobby& lobby, const RoomRequest& request);
std::string JoinRoom(engine::App& app, Lobby& lobby, const std::string& name);

}  // namespace hf::sim
