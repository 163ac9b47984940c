#include "bots/Bot.h"

#include "bots/DirectPlanner.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "net/client/RoomClient.h"

namespace hf::bots {

Bot::Bot(engine::App& app, net::RoomClient& client, BotProfile profile, std::uint64_t seed)
    : Bot(app, client, profile, seed, {}) {}

Bot::Bot(engine::App& app, net::RoomClient& client, BotProfile profile, std::uint64_t seed,
         PlannerSource planners)
    : app_(app),
      client_(client),
      senses_(app, profile),
      controls_(app),
      brain_(profile, seed),
      planners_(std::move(planners)) {}

Bot::~Bot() = default;

void Bot::ChoosePlanner(const std::string& map) {
  if (map == map_) return;
  map_ = map;
  brain_.SetPlanner(nullptr);
  ownPlanner_.reset();
  const PathPlanner* planner = planners_ ? planners_(app_, map) : nullptr;
  if (!planner) {
    // Without a mesh the bot roams between the map's spawn points in straight lines.
    std::vector<engine::Vector3> places;
    for (engine::GameObject* spawn : app_.FindGameObjectsWithTag("SpawnPoint")) {
      places.push_back(spawn->transform().position());
    }
    ownPlanner_ = std::make_unique<DirectPlanner>(std::move(places));
    planner = ownPlanner_.get();
  }
  brain_.SetPlanner(planner);
}

void Bot::Update() {
  engine::AppScope scope(app_);
  Percept p = senses_.Look();
  if (!client_.InRoom()) p.inMatch = false;
  if (p.inMatch) ChoosePlanner(p.scene);
  brain_.Think(p, senses_, controls_);
}

}  // namespace hf::bots
