// The player's hit points, applied on the owner's client. So far it takes damage (from a
// fall, or any caller of TakeDamage), shows it on the HUD's health bar, slows the player
// when the mode says so, kicks the camera and declares the death; the damage indicator,
// knockback, zombie health and the stream to other clients join it with the weapons.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "game/core/PlayerType.h"

namespace hf {

class FPSController;
class PlayerEvents;
class PlayerManager;

class PlayerHealth : public engine::Component {
 public:
  float hp = 100;      // never below 0
  bool death = false;  // the death of this life was already declared
  engine::Ref<PlayerEvents> playerEvents;
  engine::Ref<PlayerManager> playerManager;
  engine::Ref<FPSController> fPSController;
  float test = 0.1f;  // the slow-down handed to the movement controller on each hit

  void Awake() override;

  void TakeDamage(float damage, engine::Vector3 hitPoint, engine::Vector3 direction, float impact,
                  std::string fromPlayerId);
  void UpdateHpUI();
  void OnPlayerRespawn(PlayerType playerType, std::string skin);

 private:
  bool IsMine() const;
};

}  // namespace hf
