// One weapon of the game, the zombie's hands included: its first- and third-person
// templates, sounds, rate, range, clip and the number the body animator shows it by.
// A weapon is known everywhere by the name of this asset.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "engine/data/DataAsset.h"

namespace hf::engine {
class AudioClip;
class Sprite;
class Template;
}  // namespace hf::engine

namespace hf {

class WeaponData : public engine::DataAsset {
 public:
  // The numbers start unset (NaN, -1) so that an entry the asset forgot is told apart
  // from a real zero; the database refuses such entries.
  const engine::Template* localWeapon = nullptr;
  const engine::Template* networkWeapon = nullptr;
  engine::AudioClip* fireSound = nullptr;
  engine::AudioClip* reloadSound = nullptr;
  engine::AudioClip* drawSound = nullptr;
  float fireRate = std::numeric_limits<float>::quiet_NaN();
  float distance = std::numeric_limits<float>::quiet_NaN();
  int clipSize = -1;
  engine::Sprite* icon = nullptr;
  int animatorWeaponNumber = -1;

  // What is missing or out of range, or an empty string for a usable entry.
  std::string Problem() const;
};

}  // namespace hf
