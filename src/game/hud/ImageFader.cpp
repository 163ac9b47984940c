/*
 * Runs the cycle as a routine on the caller's component, one step a frame. Fading stays true from
 * the fade-in to the end of the fade-out, and DamageIndicator moves its arrow only during that
 * time.
 */
#include "game/hud/ImageFader.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/math/MathUtil.h"

namespace hf {

namespace math = engine::math;

void ImageFader::DoFadeCycle(engine::Component& parent, float targetAlpha) {
  if (!m_Image) {
    parent.app().log().Error("[ImageFader] - The image to fade is not assigned!");
    return;
  }
  // With m_MinAlpha at 0.4, a target of 0.2 peaks at 0.4 and a target of -3 at 1.
  const float peak = std::clamp(std::max(std::fabs(targetAlpha), m_MinAlpha), 0.0f, 1.0f);
  // Two cycles at once would both write the same alpha.
  if (m_FadeHandler) parent.StopCoroutine(m_FadeHandler);
  m_FadeHandler = parent.StartCoroutine(FadeCycle(&parent, peak));
}

engine::Routine ImageFader::FadeCycle(engine::Component* parent, float peak) {
  Fading = true;
  engine::Clock& clock = parent->app().clock();
  auto withAlpha = [](engine::Color c, float a) {
    c.a = a;
    return c;
  };
  while (m_Image && std::fabs(m_Image->color.a - peak) > 0.01f) {
    // At speed 25 and a 0.016 second frame this closes 0.4 of the gap; the steps shrink as they
    // near the peak, hence the 0.01 tolerance and the exact value set afterwards.
    m_Image->color = math::Lerp(m_Image->color, withAlpha(m_Image->color, peak),
                                m_FadeInSpeed * clock.deltaTime());
    co_await engine::NextFrame{};
  }
  if (!m_Image) {
    Fading = false;
    co_return;
  }
  m_Image->color.a = peak;
  if (m_FadeOutPause > 0) co_await engine::Wait(m_FadeOutPause);
  // At speed 0.3, falling from 1 to 0.01 takes about 15 seconds.
  while (m_Image && m_Image->color.a > 0.01f) {
    m_Image->color = math::Lerp(m_Image->color, withAlpha(m_Image->color, 0),
                                m_FadeOutSpeed * clock.deltaTime());
    co_await engine::NextFrame{};
  }
  if (m_Image) m_Image->color.a = 0;
  Fading = false;
  m_FadeHandler = {};
}

}  // namespace hf
