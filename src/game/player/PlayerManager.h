// The root component of a player object, local or remote. It names the object after
// its owner's nickname and keeps it in the scene's nickname registry while enabled.
// Its side, set-up as local or remote copy and its life events are added with the
// player's other components.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "game/core/PlayerType.h"

namespace hf {

namespace net {
class NetworkView;
}
class PlayerEvents;

class PlayerManager : public engine::Component {
 public:
  PlayerType playerType = PlayerType::Spectator;
  net::NetworkView* photonView = nullptr;
  PlayerEvents* playerEvents = nullptr;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // The object's tag names the side ("Human", "Zombie"), which is how the match finds humans.
  void ShowSide();

 private:
  std::string registeredName_;
};

}  // namespace hf
