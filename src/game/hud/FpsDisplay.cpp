#include "game/hud/FpsDisplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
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

void RotateIcon::Update() {
  transform().Rotate(engine::Vector3(0, 0, -speed * app().clock().deltaTime()));
}

// The shortest text that reads back as the same float, as a general number format does.
void FloatToStringText::SetValue(float value) {
  if (!ui_text) return;
  char buffer[32];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
    if (std::strtof(buffer, nullptr) == value) break;
  }
  ui_text->text = buffer;
}

}  // namespace hf
