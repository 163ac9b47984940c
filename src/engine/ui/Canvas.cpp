/*
 * Picks the scale at each read instead of copying the scaler's result, so disabling the scaler
 * brings scaleFactor_ back.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/ui/CanvasScaler.h"

namespace hf::engine {

float Canvas::scaleFactor() const {
  if (const CanvasScaler* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled()) {
    return scaler->ScaleFactor();
  }
  return scaleFactor_;
}

void Canvas::SetScaleFactor(float factor) {
  scaleFactor_ = std::max(factor, kMinScaleFactor);
}

}  // namespace hf::engine
