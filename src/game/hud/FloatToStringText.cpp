#include "game/hud/FloatToStringText.h"

#include <charconv>
#include <string>
#include <system_error>

namespace hf {

// The shortest text that reads back as the same float, as a general number format does.
void FloatToStringText::SetValue(float value) {
  if (!ui_text) return;
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  ui_text->text = ec == std::errc() ? std::string(buffer, end) : std::string();
}

}  // namespace hf
