// Streams the owner's movement flags and look to the other clients and replays them there.
// So far it holds the replayed movement flags that other components read on remote copies;
// the stream itself comes with the network replay of players.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class PlayerSync : public engine::Component {
 public:
  // The owner's flags as last received: moving, on the ground, crouching.
  bool walkNetwork = false;
  bool groundedNetwork = false;
  bool crouchNetwork = false;
};

}  // namespace hf
