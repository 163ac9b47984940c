// A bloom post-processing effect on a camera: bright parts of the picture glow. It is
// switched by enabling or disabling the component; while it is on, the UI dump shows it
// as a line of the camera's object ("Main Camera: bloom intensity=0.8 threshold=0.6").
// Headless Apps render nothing, so the settings are carried for a renderer to use.
#pragma once

#include "engine/core/Component.h"

namespace hf::engine {

class BloomEffect : public Component {
 public:
  float intensity = 0.8f;  // strength of the glow added back onto the picture
  float threshold = 0.6f;  // brightness above which a pixel glows, 0 to 1
};

}  // namespace hf::engine
