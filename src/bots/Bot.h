// A player played by a program on one App (one phone). It sees through BotSenses, acts
// through BotControls and decides in its Brain; it never writes game state. Call
// Update() after each frame of its App. A bot touches only its own App and the shared,
// unchanging route data of the map, and draws every random number from its own
// generator, so runs are repeatable and bots of different Apps may run on different
// threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "bots/BotControls.h"
#include "bots/BotProfile.h"
#include "bots/BotSenses.h"
#include "bots/Brain.h"

namespace hf::engine {
class App;
}
namespace hf::net {
class RoomClient;
}

namespace hf::bots {

class NavMesh;

class Bot {
 public:
  // It plays on each map by a planner of its own on the map's navigation mesh.
  Bot(engine::App& app, net::RoomClient& client, BotProfile profile, std::uint64_t seed);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // One decision, after a frame of the App.
  void Update();
  // Sends the bot to a spot of the map (the walkable spot nearest to it), where it then
  // stays, fighting what it meets on the way; nothing: back to roaming the map.
  void GoTo(std::optional<engine::Vector3> spot) { brain_.SetDestination(spot); }

  const Brain& brain() const { return brain_; }
  // Why the bot cannot play its map as it should (no routes on it); empty when it can.
  const std::string& problem() const { return problem_; }
  engine::App& app() { return app_; }

 private:
  void ChoosePlanner(const std::string& map);

  engine::App& app_;
  net::RoomClient& client_;
  BotSenses senses_;
  BotControls controls_;
  Brain brain_;
  std::string map_;
  std::string problem_;
  std::unique_ptr<NavMesh> planner_;  // its own planner on the map's mesh
};

}  // namespace hf::bots
