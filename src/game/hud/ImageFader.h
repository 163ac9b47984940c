// Fades an image's alpha in to a peak, holds it, and fades it out again, as a routine of
// the component that holds the fader. A new cycle replaces the one that runs and starts
// from the image's current alpha.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Image.h"

namespace hf {

class ImageFader {
 public:
  bool Fading = false;
  engine::Ref<engine::Image> m_Image;
  float m_MinAlpha = 0.4f;  // lowest peak of a cycle
  float m_FadeInSpeed = 25;
  float m_FadeOutSpeed = 0.3f;
  float m_FadeOutPause = 0.5f;  // seconds held at the peak
  engine::RoutineHandle m_FadeHandler;

  void DoFadeCycle(engine::Component& parent, float targetAlpha);

 private:
  engine::Routine FadeCycle(engine::Component* parent, float peak);
};

}  // namespace hf
