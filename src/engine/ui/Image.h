// An image: a sprite drawn in the widget's colour, of which a fill amount in [0, 1]
// shows a part (health bars, cooldown rings).
#pragma once

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace hf::engine {

class Image : public Graphic {
 public:
  Sprite* sprite = nullptr;

  float fillAmount() const { return fillAmount_; }
  // Clamped to [0, 1].
  void SetFillAmount(float amount);

 private:
  float fillAmount_ = 1;
};

}  // namespace hf::engine
