#include "game/hud/FpsDisplay.h"

#include <cmath>
#include <string>

#include "engine/core/App.h"

namespace hf {

void FpsDisplay::Awake() {
  text = GetComponent<engine::Text>();
}

void FpsDisplay::Update() {
  const float dt = app().clock().deltaTime();
  deltaTime += (dt - deltaTime) * 0.1f;
  timer += dt;
  if (timer < interval) return;
  timer = 0;
  // A first frame of zero length has no rate to show yet.
  if (text && deltaTime > 0) text->text = std::to_string(std::lround(1.0f / deltaTime));
}

}  // namespace hf
