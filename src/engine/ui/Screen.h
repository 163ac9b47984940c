// The size of an App's screen in pixels, which top-level canvases span. Headless Apps
// keep the default; a desktop client sets its window's size.
#pragma once

#include "engine/math/Types.h"

namespace hf::engine {

class App;

inline constexpr Vector2 kDefaultScreenSize{1920, 1080};

Vector2 ScreenSize(App& app);
// Sizes below one pixel are raised to one.
void SetScreenSize(App& app, Vector2 pixels);

}  // namespace hf::engine
