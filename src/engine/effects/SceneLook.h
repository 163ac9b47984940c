// How a scene looks, carried for a renderer: the sky's colour (also the fog's), the
// sun's direction and the ambient share of the light, where the fog starts and how deep
// it gets, and a palette of colours by object tag. Headless Apps render nothing; a map
// without one is drawn with the renderer's own defaults.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf::engine {

class SceneLook : public Component {
 public:
  Color sky{0.55f, 0.65f, 0.78f, 1};
  Vector3 sunDirection{0.4f, 0.85f, 0.3f};  // towards the sun; need not be of length 1
  float ambient = 0.35f;                    // light on faces turned away from the sun, 0 to 1
  float fogStart = 25;                      // metres from the eye
  float fogRange = 120;                     // metres over which the fog thickens
  std::vector<std::string> surfaceTags;     // tags coloured by this scene...
  std::vector<Color> surfaceColors;         // ...in these colours, by position

  // The palette's colour for a tag, if the scene gives one.
  const Color* ColorOf(const std::string& tag) const;
};

}  // namespace hf::engine
