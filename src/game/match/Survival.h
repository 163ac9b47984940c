// The endless mode: no clock, no infection, no rounds; a dead player is back as a human
// at a random spawn point two seconds later.
#pragma once

#include "game/match/GameManager.h"

namespace hf {

class Survival : public GameManager {
 public:
  void Setup() override;
  void OnLocalPlayerDeath(std::string fromPlayerId) override;
  void OnPlayerDeath(net::Player&) override {}
  void OnPlayerPropertiesUpdate(net::Player&, const engine::ValueDict&) override {}
  void OnPlayerEnteredRoom(net::Player&) override {}
  void OnPlayerLeftRoom(net::Player&) override {}
};

}  // namespace hf
