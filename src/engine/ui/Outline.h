// An outline drawn around the graphic on the same object, in its own colour (name bars
// are outlined in their side's colour).
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf::engine {

class Outline : public Component {
 public:
  Color effectColor{0, 0, 0, 0.5f};
  Vector2 effectDistance{1, -1};
  bool useGraphicAlpha = true;
};

}  // namespace hf::engine
