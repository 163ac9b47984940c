// A player played by a program on one App (one phone). It sees through BotSenses, acts
// through BotControls and decides in its Brain; it never writes game state. Call
// Update() after each frame of its App. A bot touches only its own App and the shared,
// unchanging route data of the map, and draws every random number from its own
// generator, so runs are repeatable and bots of different Apps may run on different
// threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

class PathPlanner;

// The route planner of the map (scene) of that name; null when there is none. It must
// stay valid, unchanged, while the map is loaded.
using PlannerSource = std::function<const PathPlanner*(engine::App& app, const std::string& map)>;

class Bot {
 public:
  Bot(engine::App& app, net::RoomClient& client, BotProfile profile, std::uint64_t seed);
  // With planners of one's own choosing (tests use simple ones).
  Bot(engine::App& app, net::RoomClient& client, BotProfile profile, std::uint64_t seed,
      PlannerSource planners);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // One decision, after a frame of the App.
  void Update();

  const Brain& brain() const { return brain_; }
  engine::App& app() { return app_; }

 private:
  void ChoosePlanner(const std::string& map);

  engine::App& app_;
  net::RoomClient& client_;
  BotSenses senses_;
  BotControls controls_;
  Brain brain_;
  PlannerSource planners_;
  std::string map_;
  std::unique_ptr<PathPlanner> ownPlanner_;  // the spawn-point planner, when no mesh is given
};

}  // namespace hf::bots
