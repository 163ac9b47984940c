// The first scene's load screen: fills its progress bar over `time` seconds, then
// loads the lobby.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace hf {

class LoadScreen : public engine::Component {
 public:
  float time = 3;
  engine::Ref<engine::Slider> progressSlider;
  engine::Ref<engine::Text> progressText;
  float timer = 0;

  void Start() override;
  void Update() override;
  // Loads the scene "Lobby" in place of this one.
  void LoadLobby();

 private:
  void ShowProgress();

  bool loading_ = false;
};

}  // namespace hf
