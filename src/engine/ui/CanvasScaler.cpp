/*
 * Computes the factor afresh on each call, so a changed screen size or setting needs no
 * notification.
 */
#include "engine/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "engine/math/MathUtil.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Screen.h"

namespace hf::engine {

float CanvasScaler::ScaleFactor() const {
  float factor = scaleFactor;
  if (uiScaleMode == ScaleMode::ScaleWithScreenSize) {
    // A ratio to a zero or negative reference has no usable logarithm.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    Vector2 screen = ScreenSize(app());
    float logWidth = std::log2(screen.x / referenceResolution.x);
    float logHeight = std::log2(screen.y / referenceResolution.y);
    // Screen 1600x600 against 800x600 gives logs 1 and 0; matching halfway yields 2^0.5, about
    // 1.41.
    factor = std::exp2(math::Lerp(logWidth, logHeight, math::Clamp01(matchWidthOrHeight)));
  }
  return std::max(factor, Canvas::kMinScaleFactor);
}

}  // namespace hf::engine
