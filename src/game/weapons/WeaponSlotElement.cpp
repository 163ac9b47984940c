#include "game/weapons/WeaponSlotElement.h"

namespace hf {

void WeaponSlotElement::Setup(std::string name, engine::Sprite* sprite, Select onSelect) {
  gameObject().SetName(name);
  if (engine::Text* label = iconName.Get()) label->text = name;
  if (engine::Image* image = icon.Get()) image->sprite = sprite;
  if (!onSelect) return;
  if (!OnSelect) {
    OnSelect = std::move(onSelect);
    return;
  }
  // A slot set up twice reports to both callbacks, in the order they were added.
  OnSelect = [first = std::move(OnSelect), second = std::move(onSelect)](std::string n) {
    first(n);
    second(std::move(n));
  };
}

void WeaponSlotElement::OnClick() {
  if (OnSelect) OnSelect(name());
}

}  // namespace hf
