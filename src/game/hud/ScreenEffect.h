// Full-screen tints of the local player's state ("Blood" while a zombie or dead,
// "Freeze" while frozen). Tints stack: the screen shows the most recently switched-on
// tint that is still on, and hides when none is. It sits on the "GameCanvas" template,
// below the other widgets so they stay readable.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/ui/Image.h"

namespace hf {

struct Effect {
  std::string name;
  engine::Color color;
};

class ScreenEffect : public engine::Component {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<ScreenEffect>> Instance;

  engine::Ref<engine::Image> screen;
  std::vector<Effect> effects;        // what the scene defines
  std::vector<Effect> activeEffects;  // in the order they were switched on; repeats allowed

  void Awake() override;

  // A name that is not in `effects` logs an error and changes nothing.
  void ActiveEffect(std::string name);
  // Removes one occurrence, so an effect switched on twice stays on after one removal.
  void DisableEffect(std::string name);
  void DisableAllEffect();

 private:
  const Effect* Find(const std::string& name) const;
  void Show(const Effect* top);
};

}  // namespace hf
