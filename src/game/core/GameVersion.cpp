/*
 * Supplies the version from the settings asset, or the built-in one, and reads version text as a
 * number.
 */
#include "game/core/GameVersion.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "engine/core/App.h"
#include "engine/data/Resources.h"

namespace hf {

const GameSettings* CurrentGameSettings() {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  // Quietly: an App with assets of its own (a test's) may have no settings at all.
  std::vector<std::string> errors;
  return dynamic_cast<const GameSettings*>(app->resources().LoadAsset("GameSettings", &errors));
}

std::string ApplicationVersion() {
  const GameSettings* s = CurrentGameSettings();
  // Missing settings and an empty version are treated alike: both give kGameVersion.
  return s && !s->version.empty() ? s->version : kGameVersion;
}

bool ParseVersion(const std::string& text, float& out) {
  std::size_t first = text.find_first_not_of(" \t");
  std::size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  if (*begin == '+') ++begin;  // from_chars takes '-' but not '+'
  float value = 0;
  auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  // The whole trimmed text must be one finite number: " +1.5 " gives 1.5, while "1.2.3" stops at
  // the second dot and is refused. The finite test is needed because from_chars also accepts "inf"
  // and "nan". On failure `out` keeps its old value.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
  out = value;
  return true;
}

}  // namespace hf
