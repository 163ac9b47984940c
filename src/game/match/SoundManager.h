// Plays the match sounds of the scene: the win sound at the end of a round and the
// countdown to the infection, whose seconds it also writes into the HUD.
#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include "game/core/PlayerType.h"
#include "game/match/SoundData.h"

namespace hf {

class SoundManager : public engine::Component {
 public:
  static inline engine::AppStatic<engine::Ref<SoundManager>> Instance;

  SoundData* soundData = nullptr;
  engine::AudioSource* audioSource = nullptr;

  void Awake() override;
  void PlayWinSound(PlayerType type);
  // The routine "PlayTimeToInfection".
  engine::Routine PlayTimeToInfection();
};

}  // namespace hf
