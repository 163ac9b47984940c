// The name bar that floats over another player's head: the nickname outlined in the
// player's side colour and a radio mark while the player talks. It turns to face the
// main camera each frame and drops to a lower height while the player crouches. The
// player manager fills and shows it on remote copies only.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"

namespace hf {

class StatsBar : public engine::Component {
 public:
  engine::Ref<engine::Text> nameText;
  engine::Ref<engine::Outline> outline;
  engine::Ref<engine::Image> radioImage;
  float yOffsetStand = 0;   // above the rest height, standing
  float yOffsetCrouch = 0;  // above the rest height, crouching
  float yOffset = 0;        // the one in use
  float yPosition = 0;      // the bar's local height at creation

  void Awake() override;
  void LateUpdate() override;
  void SetState(bool crouch);

 private:
  engine::GameObject* MainCamera();

  engine::Ref<engine::GameObject> camera_;
  // What the bar last turned to face from where, and the turn it took.
  bool faced_ = false;
  engine::Vector3 facedTarget_{0.0f}, facedAt_{0.0f};
  engine::Quaternion facedRotation_{1.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace hf
