// Marks an App as a room's referee: the game itself, run by the server for one room with
// no player of its own. Its match controller drives the room as the master client
// (clock, infection, round ends, map changes) but spawns nobody and shows no HUD.
#pragma once

#include <string>

namespace hf::engine {
class App;
}

namespace hf {

struct RefereeRole {
  std::string room;
};

// Whether `app` is a referee; false for a phone.
bool IsReferee(const engine::App& app);
// Makes `app` a referee of `room`.
void InstallRefereeRole(engine::App& app, std::string room);

}  // namespace hf
