// The infection mode: humans against zombies. The master ends the round when the last
// human is infected, when the only zombie is killed or when one side has left; the
// clock running out with a human left is a human win.
#pragma once

#include "game/match/GameManager.h"

namespace hf {

class Rotvane : public GameManager {
 public:
  void OnLocalPlayerDeath(std::string fromPlayerId) override;
  void OnPlayerDeath(net::Player& player) override;
  void RoundIsOver() override;
  void NextRound(std::vector<SpawnPointData> spawnPointData) override {
    GameManager::NextRound(std::move(spawnPointData));
  }
  void OnPlayerPropertiesUpdate(net::Player& player, const engine::ValueDict& changed) override;
  void OnPlayerLeftRoom(net::Player& player) override;
};

}  // namespace hf
