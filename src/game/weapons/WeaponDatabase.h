// The whole arsenal: the weapons a human may carry and the zombie's own. The match
// controller loads it from the resource "WeaponDatabase".
#pragma once

#include <string>
#include <vector>

#include "engine/data/DataAsset.h"
#include "game/weapons/WeaponData.h"

namespace hf::engine {
class Log;
}

namespace hf {

class WeaponDatabase : public engine::DataAsset {
 public:
  std::vector<WeaponData*> humanWeapons;
  std::vector<WeaponData*> zombieWeapons;

  // Takes every unusable entry out of both lists, one error line each, so that no part
  // of the game ever holds a weapon with a missing or negative setting.
  void RefuseBroken(engine::Log& log);
  // The first weapon of that name in the human list, then the zombie list; null if none.
  WeaponData* Find(const std::string& name) const;
  WeaponData* FindHuman(const std::string& name) const;
};

}  // namespace hf
