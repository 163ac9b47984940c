// Shared helpers of the game: the "GameData" and "GameModeDatabase" assets loaded once,
// the side counts of the room, direction vectors, a delayed call, and finding a room
// player by nickname.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/math/Types.h"
#include "engine/routines/Routine.h"
#include "net/client/Player.h"

namespace hf {

class GameData;
class GameModeDatabase;

struct GameExtensions {
  // Loaded on first use from the resources of the current App, then cached.
  static hf::GameData* GameData();
  static hf::GameModeDatabase* GameModeDatabase();

  // Players of the room (the local one included) whose "PlayerType" is Zombie / Human.
  static int GetZombieCount();
  static int GetHumanCount();
  static bool IsHuman(const net::Player& player);
  static bool IsZombie(const net::Player& player);

  // The unit vector from b towards a; zero when they are 0.00001 apart or closer.
  static engine::Vector3 GetDirectory(const engine::Vector3& a, const engine::Vector3& b);
  // The horizontal direction from b towards a.
  static engine::Vector3 GetSameDirectory(const engine::Vector3& a, const engine::Vector3& b);

  // Waits `time` seconds of game time, then calls `action` once if it is set; the
  // caller starts the routine on one of its components.
  static engine::Routine Timer(float time, std::function<void()> action);

 private:
  static inline engine::AppStatic<hf::GameData*> gameData;
  static inline engine::AppStatic<hf::GameModeDatabase*> gameModeDatabase;
};

// The first of `players` whose nickname is exactly `playerName`; null when none is.
net::Player* FindByName(const std::vector<net::Player*>& players, const std::string& playerName);

}  // namespace hf
