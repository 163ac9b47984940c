/*
 * Gives game code its shared assets, player counts and small helpers. Assets hang on the current
 * App and counts on the current room client; without these the results are null and 0. Counts are
 * taken afresh from the players' properties at each call, so they follow changes of side.
 */
#include "game/core/GameExtensions.h"

#include <glm/geometric.hpp>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/routines/Routine.h"
#include "game/core/PlayerProperties.h"
#include "game/match/GameData.h"
#include "game/match/GameModeDatabase.h"
#include "net/client/RoomClient.h"

namespace hf {
namespace {

template <class T>
T* LoadCached(engine::AppStatic<T*>& cache, const char* name) {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  // A reference into the App's own slot, so the assignment below fills the cache. A null result is
  // not remembered: the next call loads again.
  T*& slot = cache.Get(*app);
  if (!slot) slot = app->resources().template Load<T>(name);
  return slot;
}

int CountOf(PlayerType type) {
  net::RoomClient* c = net::RoomClient::Current();
  if (!c) return 0;
  int n = 0;
  for (net::Player* p : c->PlayerList()) n += PlayerProperties::GetPlayerType(*p) == type ? 1 : 0;
  return n;
}

}  // namespace

hf::GameData* GameExtensions::GameData() { return LoadCached(gameData, "GameData"); }

hf::GameModeDatabase* GameExtensions::GameModeDatabase() {
  return LoadCached(gameModeDatabase, "GameModeDatabase");
}

int GameExtensions::GetZombieCount() { return CountOf(PlayerType::Zombie); }
int GameExtensions::GetHumanCount() { return CountOf(PlayerType::Human); }

bool GameExtensions::IsHuman(const net::Player& player) {
  return PlayerProperties::GetPlayerType(player) == PlayerType::Human;
}
bool GameExtensions::IsZombie(const net::Player& player) {
  return PlayerProperties::GetPlayerType(player) == PlayerType::Zombie;
}

engine::Vector3 GameExtensions::GetDirectory(const engine::Vector3& a, const engine::Vector3& b) {
  engine::Vector3 d = a - b;
  float length = glm::length(d);
  // Without this check, two equal points would divide 0 by 0 and give NaN.
  return length <= 0.00001f ? engine::Vector3(0.0f) : d / length;
}

engine::Vector3 GameExtensions::GetSameDirectory(const engine::Vector3& a, const engine::Vector3& b) {
  // Giving a the height of b removes the vertical part: a=(3,5,4) and b=(0,1,0) yield (0.6,0,0.8).
  return GetDirectory(engine::Vector3(a.x, b.y, a.z), b);
}

// The parameters are taken by value because the coroutine still needs them after the caller's own
// have gone.
engine::Routine GameExtensions::Timer(float time, std::function<void()> action) {
  co_await engine::Wait(time);
  if (action) action();
}

net::Player* FindByName(const std::vector<net::Player*>& players, const std::string& playerName) {
  for (net::Player* p : players) {
    if (p && p->nickName == playerName) return p;
  }
  return nullptr;
}

}  // namespace hf
