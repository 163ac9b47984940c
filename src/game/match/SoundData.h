// The match sounds of a map: win jingles, the infection sting and the countdown ticks.
#pragma once

#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/data/DataAsset.h"

namespace hf {

class SoundData : public engine::DataAsset {
 public:
  std::vector<engine::AudioClip*> humanWin;
  std::vector<engine::AudioClip*> zombieWin;
  std::vector<engine::AudioClip*> infected;
  std::vector<engine::AudioClip*> timerSeconds;  // one per second, in playing order
};

}  // namespace hf
