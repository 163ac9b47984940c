/*
 * Stores a fade as two colours, a start time and a length, and works out the tint from the clock
 * whenever it is read. A length of 0 means the tint rests at fadeTo_.
 */
#include "engine/ui/Graphic.h"

#include "engine/core/App.h"
#include "engine/math/MathUtil.h"

namespace hf::engine {

std::int64_t Graphic::Now() const {
  const Clock& clock = app().clock();
  return fadeUnscaled_ ? clock.unscaledNs() : clock.nowNs();
}

Color Graphic::rendererColor() const {
  if (fadeNs_ <= 0) return fadeTo_;
  double t = static_cast<double>(Now() - fadeStartNs_) / static_cast<double>(fadeNs_);
  return math::Lerp(fadeFrom_, fadeTo_, static_cast<float>(t));
}

void Graphic::SetRendererColor(const Color& tint) {
  fadeTo_ = tint;
  fadeNs_ = 0;
}

void Graphic::CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale,
                             bool useAlpha) {
  // Read before the fade fields change, so interrupting a fade continues from the tint now shown.
  Color from = rendererColor();
  Color to = target;
  if (!useAlpha) to.a = from.a;
  std::int64_t ns = duration > 0 ? Clock::SecondsToNs(duration) : 0;
  // Also catches a duration too short to make one nanosecond.
  if (ns <= 0) {
    SetRendererColor(to);
    return;
  }
  fadeFrom_ = from;
  fadeTo_ = to;
  fadeUnscaled_ = ignoreTimeScale;
  // Now() picks its clock by fadeUnscaled_, so that must be set first.
  fadeStartNs_ = Now();
  fadeNs_ = ns;
}

void Graphic::CrossFadeAlpha(float alpha, float duration, bool ignoreTimeScale) {
  // Takes the whole current tint as target, so a colour fade in progress stops at its present
  // colour.
  Color target = rendererColor();
  target.a = alpha;
  CrossFadeColor(target, duration, ignoreTimeScale, true);
}

Color Graphic::drawnColor() const {
  Color tint = rendererColor();
  return {color.r * tint.r, color.g * tint.g, color.b * tint.b, color.a * tint.a};
}

}  // namespace hf::engine
