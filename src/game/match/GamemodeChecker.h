// Attaches the logic class of the room's game mode (named by the mode's
// `gameLogicScript`) to its own object, which makes it the scene's match controller.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class GamemodeChecker : public engine::Component {
 public:
  void Awake() override { CheckGameMode(); }
  void CheckGameMode();
};

}  // namespace hf
