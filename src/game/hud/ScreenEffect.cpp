/*
 * Tints the screen from a stack of active effects. Switching one on copies its definition from
 * `effects` to the end of activeEffects, and switching one off removes a copy; both then pass the
 * last entry to Show, which sets the image.
 */
#include "game/hud/ScreenEffect.h"

#include <algorithm>

#include "engine/core/App.h"

namespace hf {

void ScreenEffect::Awake() {
  Instance.Get(app()) = this;
}

const Effect* ScreenEffect::Find(const std::string& name) const {
  auto it =
      std::find_if(effects.begin(), effects.end(), [&](const Effect& e) { return e.name == name; });
  if (it != effects.end()) return &*it;
  app().log().Error("ScreenEffect: there is no effect '" + name + "'");
  return nullptr;
}

// Null hides the screen.
void ScreenEffect::Show(const Effect* top) {
  engine::Image* image = screen.Get();
  if (!image) {
    app().log().Error("ScreenEffect on '" + this->name() + "' has no screen");
    return;
  }
  if (top) image->color = top->color;
  image->gameObject().SetActive(top != nullptr);
}

void ScreenEffect::ActiveEffect(std::string name) {
  const Effect* effect = Find(name);
  if (!effect) return;
  // Show uses the pointer at once and does not keep it, as a later push_back may move the entries.
  activeEffects.push_back(*effect);
  Show(&activeEffects.back());
}

void ScreenEffect::DisableEffect(std::string name) {
  if (!Find(name)) return;
  // The oldest copy goes first: Blood, Freeze, Blood without one Blood is Freeze, Blood, so the
  // tint stays Blood.
  auto it = std::find_if(activeEffects.begin(), activeEffects.end(),
                         [&](const Effect& e) { return e.name == name; });
  if (it != activeEffects.end()) activeEffects.erase(it);
  Show(activeEffects.empty() ? nullptr : &activeEffects.back());
}

void ScreenEffect::DisableAllEffect() {
  activeEffects.clear();
  Show(nullptr);
}

}  // namespace hf
