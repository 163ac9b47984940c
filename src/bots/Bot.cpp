#include "bots/Bot.h"

#include "bots/nav/NavMesh.h"
#include "engine/core/App.h"
#include "net/client/RoomClient.h"

namespace hf::bots {

Bot::Bot(engine::App& app, net::RoomClient& client, BotProfile profile, std::uint64_t seed)
    : app_(app), client_(client), senses_(app, profile), controls_(app), brain_(profile, seed) {}

Bot::~Bot() = default;

void Bot::ChoosePlanner(const std::string& map) {
  if (map == map_) return;
  map_ = map;
  problem_.clear();
  brain_.SetPlanner(nullptr);
  planner_.reset();
  try {
    planner_ = NavMesh::ForScene(app_.scene());
  } catch (const NavBuildError& e) {
    // A map nobody can walk on: said once, and the bot stays where it is rather than
    // wandering into walls.
    problem_ = std::string("no routes on this map: ") + e.what();
    app_.log().Error("Bot: " + problem_);
    return;
  }
  brain_.SetPlanner(planner_.get());
}

void Bot::Update() {
  engine::AppScope scope(app_);
  Percept p = senses_.Look();
  if (!client_.InRoom()) p.inMatch = false;
  if (p.inMatch) ChoosePlanner(p.scene);
  brain_.Think(p, senses_, controls_);
}

}  // namespace hf::bots
