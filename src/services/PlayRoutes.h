// The backend's routes for play: match results posted by room servers, and the players'
// statistics and leaderboards read by the game.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hf::services {

class BackendStore;
class RoutedHttpServer;

struct PlayRoutesContext {
  BackendStore* store = nullptr;
  // The key room servers sign results with; empty refuses every result.
  std::string roomKey;
  // Unix seconds now; it picks this week's boards.
  std::function<std::int64_t()> clock;
  std::function<void(const std::string&)> logError;
};

void AddPlayRoutes(RoutedHttpServer& http, PlayRoutesContext context);

}  // namespace hf::services
