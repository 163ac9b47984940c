// Typed access to a room player's properties. Only a player's own client writes them;
// every writer passes the local player. A missing key or a value of another type reads
// as the default.
#pragma once

#include <string>

#include "game/core/PlayerType.h"
#include "net/client/Player.h"

namespace hf {

using net::Player;

struct PlayerProperties {
  static void SetPlayerType(Player& player, PlayerType type);
  static PlayerType GetPlayerType(const Player& player);
  static void SetHumanSkin(Player& player, const std::string& skin);
  static std::string GetHumanSkin(const Player& player);
  static void SetZombieSkin(Player& player, const std::string& skin);
  static std::string GetZombieSkin(const Player& player);
  static void SetDeath(Player& player, bool death);
  static bool IsDeath(const Player& player);
  static void SetKills(Player& player, int newScore);
  static int GetKills(const Player& player);
  static void AddKills(Player& player, int scoreToAddToCurrent);
  static void SetDeaths(Player& player, int newScore);
  static int GetDeaths(const Player& player);
  static void AddDeaths(Player& player, int scoreToAddToCurrent);
};

}  // namespace hf
