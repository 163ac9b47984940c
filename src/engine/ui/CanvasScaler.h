// Decides the scale factor of the canvas on its object: a constant factor, or one that
// makes a reference resolution fill the screen, matching its width, its height or a
// blend of both (in log space, so halfway between 2x and 0.5x is 1x).
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf::engine {

class CanvasScaler : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;                  // ConstantPixelSize
  Vector2 referenceResolution{800, 600};  // ScaleWithScreenSize
  float matchWidthOrHeight = 0;           // 0 matches the width, 1 the height

  // The factor for the App's current screen size, never below Canvas::kMinScaleFactor.
  float ScaleFactor() const;
};

}  // namespace hf::engine
