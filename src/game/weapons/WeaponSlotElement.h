// One slot of the weapon bar: the weapon's icon and name on a button that reports the
// weapon's name when tapped.
#pragma once

#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"

namespace hf {

using Select = std::function<void(std::string)>;

class WeaponSlotElement : public engine::Component {
 public:
  engine::Ref<engine::Image> icon;
  engine::Ref<engine::Text> iconName;
  Select OnSelect;

  // Names the slot object `name` and shows the weapon; `onSelect` is added to the
  // slot's callback.
  void Setup(std::string name, engine::Sprite* sprite, Select onSelect);
  // The slot's button.
  void OnClick();
};

}  // namespace hf
