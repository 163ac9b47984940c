// What the phones do without a script: the first one creates a room through its lobby,
// every other one joins that room from its room list as soon as the room shows there,
// and then they all stand where they spawned. A phone that finds itself back in the
// lobby (a dropped connection, the leave control) joins the room again while it lasts.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "sim/LobbyDriver.h"

namespace hf::net {
class SimHarness;
}

namespace hf::sim {

class DefaultFlow {
 public:
  DefaultFlow(net::SimHarness& sim, RoomRequest room, std::ostream& notes);

  // Call after each frame.
  void Update();
  // The room's name once the first phone is in it; empty before.
  const std::string& roomName() const { return roomName_; }

 private:
  net::SimHarness& sim_;
  RoomRequest request_;
  std::ostream& notes_;
  bool createAsked_ = false;
  std::string roomName_;
  std::vector<std::string> lastProblem_;  // per App, so a repeated problem is told once
};

}  // namespace hf::sim
