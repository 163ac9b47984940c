#include "game/hud/FpsDisplay.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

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
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  ui_text->text = ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace hf
