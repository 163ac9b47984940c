#include "game/hud/StatsBar.h"

#include "engine/core/App.h"

namespace hf {

void StatsBar::Awake() {
  yOffset = yOffsetStand;
  yPosition = transform().localPosition().y;
}

void StatsBar::SetState(bool crouch) {
  yOffset = crouch ? yOffsetCrouch : yOffsetStand;
}

// The scene camera is switched off once the local player spawns and the player's own
// camera takes over, so a camera that went inactive is looked up again.
engine::GameObject* StatsBar::MainCamera() {
  engine::GameObject* cam = camera_.Get();
  if (!cam || !cam->activeInHierarchy()) {
    cam = app().FindWithTag("MainCamera");
    camera_ = cam;
  }
  return cam;
}

void StatsBar::LateUpdate() {
  if (engine::GameObject* cam = MainCamera()) {
    // Facing the camera again would give the very same turn while neither the camera nor
    // the bar has moved or turned since, so it is only redone when one of them has.
    const engine::Vector3 target = cam->transform().position();
    const engine::Vector3 at = transform().position();
    if (!faced_ || target != facedTarget_ || at != facedAt_ ||
        transform().rotation() != facedRotation_) {
      transform().LookAt(target);
      faced_ = true;
      facedTarget_ = target;
      facedAt_ = at;
      facedRotation_ = transform().rotation();
    }
  }
  engine::Vector3 p = transform().localPosition();
  p.y = yPosition + yOffset;
  transform().SetLocalPosition(p);
}

}  // namespace hf
