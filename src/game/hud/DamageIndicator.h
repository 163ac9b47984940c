// The arrow that circles the screen centre and points toward where the local player was
// last hit, relative to where the player looks; it follows the player's turning while
// it is visible and fades away after a short hold.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/ui/RectTransform.h"
#include "game/core/MonoSingleton.h"
#include "game/hud/ImageFader.h"

namespace hf {

class PlayerManager;

class DamageIndicator : public engine::Component, public MonoSingleton<DamageIndicator> {
 public:
  engine::Ref<engine::RectTransform> indicatorRT;
  ImageFader indicatorFader;
  int indicatorDistance = 128;  // from the centre, in HUD units
  engine::Vector3 lastHitPoint{0};
  engine::Ref<PlayerManager> playerManager;  // the local player, found on first need

  void Update() override;
  void ShowDamageIndicator(engine::Vector3 hitPoint);

  // Degrees about the depth axis that turn the arrow from the top of the circle toward
  // `hitPoint`, for a player at `position` looking along `forward`.
  static float ArrowAngle(const engine::Vector3& forward, const engine::Vector3& position,
                          const engine::Vector3& hitPoint);

 private:
  PlayerManager* LocalPlayer();
};

}  // namespace hf
