// One game mode's settings; the asset's name is the mode's name, and `gameLogicScript`
// names the match-controller class that plays it.
#pragma once

#include <string>
#include <vector>

#include "engine/data/DataAsset.h"

namespace hf {

class GameModeData : public engine::DataAsset {
 public:
  int roundTime = 0;
  int timeToStartInfection = 0;
  int rounds = 0;
  bool respawnAfterInfection = false;
  bool knockback = false;
  bool slowdown = false;
  float zombieHp = 0;
  float firstZombieHp = 0;
  bool grenades = false;
  bool humanDamageHuman = false;
  std::vector<std::string> maps;
  std::string gameLogicScript;
};

}  // namespace hf
