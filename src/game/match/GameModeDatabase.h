// The list of game modes the lobby offers, in order; the first mode also sets the
// clock, the rounds and the map rotation of every match.
#pragma once

#include <string>
#include <vector>

#include "engine/data/DataAsset.h"
#include "game/match/GameModeData.h"

namespace hf {

class GameModeDatabase : public engine::DataAsset {
 public:
  std::vector<GameModeData*> gameMods;

  // The first mode named `name` exactly; null when there is none.
  GameModeData* GetMode(const std::string& name) const {
    for (GameModeData* m : gameMods) {
      if (m && m->name() == name) return m;
    }
    return nullptr;
  }
  // The first mode; null for an empty list.
  GameModeData* GetMode() const { return gameMods.empty() ? nullptr : gameMods.front(); }
};

}  // namespace hf
