// The root of a drawn widget tree: widgets are shown only under an active, enabled
// canvas. Its scale factor is how many screen pixels one canvas unit covers; an enabled
// CanvasScaler on the same object decides it instead.
#pragma once

#include "engine/core/Component.h"

namespace hf::engine {

class Canvas : public Component {
 public:
  static constexpr float kMinScaleFactor = 0.01f;

  float scaleFactor() const;
  // Raised to kMinScaleFactor at least; ignored while a scaler decides.
  void SetScaleFactor(float factor);

 private:
  float scaleFactor_ = 1;
};

}  // namespace hf::engine
