// Names the player under the local player's crosshair on the HUD's aim label, as
// "Friend: " or "Enemy: " in the side colours, refreshed four times a second. Works only
// on the client that owns the player.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/routines/Routine.h"
#include "physics/LayerMask.h"

namespace hf {

class PlayerManager;

class PlayerRayInfo : public engine::Component {
 public:
  static constexpr float kInterval = 0.25f;
  static constexpr float kReach = 8;

  physics::LayerMask mask;
  engine::TransformRef camera;  // the player's view
  engine::Ref<PlayerManager> playerManager;

  // Starts watching on the owner's client only.
  void Awake() override;
  // Looks along the view every 0.25 s from now on.
  void StartWatching();
  // One look along the view: updates or hides the label.
  void Refresh();

 private:
  engine::Routine Watch();
};

}  // namespace hf
