// The referee of a room: a headless App of the game (the same scenes, templates,
// components and physics as a phone, no window, no player of its own) that the room
// server runs for each room it creates. It joins its room as the server's hosted member,
// which no player sees, and is the room's master client while it runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "game/referee/RefereeJudge.h"
#include "game/referee/RefereeScoreboard.h"
#include "game/referee/RefereeMoves.h"

namespace hf::engine {
class App;
class TypeRegistry;
}  // namespace hf::engine

namespace hf::net {
class RoomClient;
class RoomServer;
}  // namespace hf::net

namespace hf {

struct RefereeSettings {
  std::shared_ptr<const engine::TypeRegistry> registry;  // null: the game's registry
  std::filesystem::path assetsDir;                       // empty: the build's assets
  std::uint64_t seed = 1;
  double frameRate = 50;  // referee frames per second of the server's clock
  double sendRate = 20, serializationRate = 10;
  bool echoLog = true;  // the referee's log lines also go to the process's log
  // A referee not in its room this long after it was made counts as failed.
  double joinTimeoutS = 5;
  // Violations a player may commit within a window before the referee removes it.
  RefereeLimits limits;
  // Called with the scoreboard of each map a referee saw to its end, and of the map its
  // room was on when it closed; on the thread that runs the server.
  std::function<void(const MatchScoreboard& board)> scoreboard;
  // The room the move checks leave a late or lost write.
  MoveSlack moveSlack;
  // Called for each new referee before its first frame: its App, client and label
  // ("referee", then "referee-2", ... in the order the rooms were made).
  std::function<void(engine::App& app, net::RoomClient& client)> created;
  // Called when a referee goes (its room closed or it failed), before its App is gone.
  std::function<void(engine::App& app)> ending;
};

// From now on every room `server` creates gets a referee.
void InstallReferees(net::RoomServer& server, RefereeSettings settings);

// The process that hosts referee `referee` placed `nickname`'s player itself (a script of
// the simulator): its next jump is no teleport. Nothing for an App that is no referee.
void RefereeAllowPlacing(engine::App& referee, const std::string& nickname);

}  // namespace hf
