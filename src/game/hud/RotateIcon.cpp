/*
 * Turns by frame time: at speed 50, a 0.02 s frame gives -1 degree about z.
 */
#include "game/hud/RotateIcon.h"

#include "engine/core/App.h"

namespace hf {

void RotateIcon::Update() {
  transform().Rotate(engine::Vector3(0, 0, -speed * app().clock().deltaTime()));
}

}  // namespace hf
