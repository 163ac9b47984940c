/*
 * Keeps one screen size for each App, starting at the default, so that Apps in the same process
 * can have different sizes.
 */
#include "engine/ui/Screen.h"

#include <algorithm>

#include "engine/core/AppStatic.h"

namespace hf::engine {

namespace {
struct ScreenState {
  Vector2 size = kDefaultScreenSize;
};
AppStatic<ScreenState> screen;
}  // namespace

Vector2 ScreenSize(App& app) {
  return screen.Get(app).size;
}

void SetScreenSize(App& app, Vector2 pixels) {
  screen.Get(app).size = {std::max(pixels.x, 1.0f), std::max(pixels.y, 1.0f)};
}

}  // namespace hf::engine
