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
  if (engine::GameObject* cam = MainCamera()) transform().LookAt(cam->transform().position());
  engine::Vector3 p = transform().localPosition();
  p.y = yPosition + yOffset;
  transform().SetLocalPosition(p);
}

}  // namespace hf
