// Base of the widgets that draw: text labels and images. `color` is the widget's own
// colour; the renderer's tint multiplies it, and colour fades animate that tint, so a
// graphic can fade from white to a colour and back without losing its own. Fades follow
// the game clock (or the unscaled one) and need no per-frame work.
#pragma once

#include <cstdint>

#include "engine/core/Component.h"
#include "engine/math/Types.h"

namespace hf::engine {

class Graphic : public Component {
 public:
  Color color{1, 1, 1, 1};

  // The renderer's tint now, part-way through a fade if one runs.
  Color rendererColor() const;
  // Sets the tint at once, ending any fade.
  void SetRendererColor(const Color& tint);
  // Fades the tint from its current value to `target` over `duration` seconds; with
  // `useAlpha` false the alpha stays as it is.
  void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha);
  void CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale);
  // What is drawn: the colour times the tint.
  Color drawnColor() const;

 protected:
  Graphic() = default;

 private:
  std::int64_t Now() const;

  Color fadeFrom_{1, 1, 1, 1};
  Color fadeTo_{1, 1, 1, 1};
  std::int64_t fadeStartNs_ = 0;
  std::int64_t fadeNs_ = 0;  // 0: no fade, the tint is fadeTo_
  bool fadeUnscaled_ = false;
};

}  // namespace hf::engine
