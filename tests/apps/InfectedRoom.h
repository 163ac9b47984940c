// A room of bots played until the first infection, with a zombie's and a human's phone
// picked out, so that a test can send from them what no honest phone would.
#pragma once

#include <sstream>
#include <string>

#include "engine/core/App.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {

struct InfectedRoom {
  std::ostringstream notes, log;
  Simulator sim;
  net::SimHarness& h = sim.harness();
  int zombie = -1, human = -1;

  explicit InfectedRoom(SimConfig config) : sim(config, notes, &log) {
    while (h.now() < 40 && zombie < 0) {
      sim.Step();
      for (int i = 0; i < h.size(); ++i) {
        if (Own(i) && Own(i)->IsZombie() && !Own(i)->playerHealth->death) zombie = i;
      }
    }
    for (int i = 0; i < h.size(); ++i) {
      if (Own(i) && Own(i)->IsHuman()) human = i;
    }
  }
  // The player phone `phone` plays, if its match has one.
  PlayerManager* Own(int phone) {
    engine::AppScope scope(h.app(phone));
    GameManager* match = GameManager::Instance->Get();
    return match ? match->localPlayerManager.Get() : nullptr;
  }
  std::string Nick(int phone) { return h.client(phone).NickName(); }
};

}  // namespace hf::sim
