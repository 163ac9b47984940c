#include "game/lobby/LoadScreen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/App.h"

namespace hf {

void LoadScreen::Start() {
  ShowProgress();
}

void LoadScreen::Update() {
  if (loading_) return;
  timer += app().clock().deltaTime();
  ShowProgress();
  if (timer >= time) LoadLobby();
}

void LoadScreen::LoadLobby() {
  loading_ = true;
  app().LoadScene("Lobby");
}

void LoadScreen::ShowProgress() {
  // A zero or negative duration counts as done at once.
  float progress = time > 0 ? std::clamp(timer / time, 0.0f, 1.0f) : 1.0f;
  if (engine::Slider* slider = progressSlider.Get()) slider->SetNormalizedValue(progress);
  if (engine::Text* text = progressText.Get()) {
    // The small epsilon keeps 0.42 from showing as 41% through float rounding.
    int percent = static_cast<int>(std::floor(progress * 100.0f + 1e-3f));
    text->text = std::to_string(percent) + "%";
  }
}

}  // namespace hf
