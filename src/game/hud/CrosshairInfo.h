// One look of the HUD crosshair: a widget whose graphics are recoloured by fades. At
// creation every graphic's own colour becomes white and its kept colour moves into the
// tint, so the look shows as before while fades tint it from white.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/ui/Graphic.h"

namespace hf {

class CrosshairInfo : public engine::Component {
 public:
  bool isStatic = false;  // a static look never scales, fades or kicks
  float NormalScaleAmount = 50;
  float OnFireScaleAmount = 75;
  float OnAimScaleAmount = 35;
  std::vector<engine::Ref<engine::Graphic>> m_Graphics;
  std::vector<engine::Color> defaultsColors;

  void Awake() override;

  // Fades every graphic of the look to `c` (alpha included) over `speed` seconds of
  // real time.
  void SetColor(engine::Color c, float speed);
  void SetDefaultColors(float speed);
};

}  // namespace hf
