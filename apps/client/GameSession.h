// The game this client plays: one App, the same one a phone runs, with physics, the
// device services and a room-network client over UDP, to a hordefall-server or to a
// server embedded in this process, and beside it the bots' headless phones, if any.
// Each Step is one frame on the wall clock.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "client/ClientOptions.h"

namespace hf::engine {
class App;
}
namespace hf::net {
class RoomClient;
class SimHarness;
}  // namespace hf::net
namespace hf::services {
class BackendHost;
}

namespace hf::client {

class BotPlayers;

class GameSession {
 public:
  // Throws std::runtime_error when the game cannot start (no server socket, no backend,
  // no first scene).
  GameSession(const ClientOptions& options, double frameRate);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // One frame of the App (and of the embedded server), paced to the wall clock.
  void Step();
  engine::App& app();
  net::RoomClient& client();
  net::SimHarness& harness() { return *harness_; }
  // The headless phones playing beside the person (none without --bots).
  const BotPlayers& bots() const { return *bots_; }
  // Where the room server is, for the window title and messages.
  const std::string& serverName() const { return serverName_; }

 private:
  std::unique_ptr<services::BackendHost> backend_;
  std::unique_ptr<net::SimHarness> harness_;
  std::unique_ptr<BotPlayers> bots_;
  std::string serverName_;
};

// The device settings folder: `chosen`, or ~/.hordefall (a temporary folder without HOME).
std::filesystem::path ProfileDir(const std::string& chosen);

}  // namespace hf::client
