/*
 * Checks weapon entries and looks weapons up by name. RefuseBroken runs WeaponData::Problem over
 * both lists, and the two Find methods then walk what is left in list order, so the first of two
 * equal names wins.
 */
#include "game/weapons/WeaponDatabase.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace hf {

std::string WeaponData::Problem() const {
  if (!localWeapon) return "localWeapon is missing";
  if (!networkWeapon) return "networkWeapon is missing";
  // NaN is tested before the range, because NaN also fails fireRate > 0 and would be reported as a
  // bad value instead of a missing one.
  if (std::isnan(fireRate)) return "fireRate is missing";
  if (!(fireRate > 0) || std::isinf(fireRate)) return "fireRate must be above 0";
  if (std::isnan(distance)) return "distance is missing";
  if (distance < 0 || std::isinf(distance)) return "distance is negative";
  if (clipSize < 0) return "clipSize is missing or negative";
  if (animatorWeaponNumber < 0) return "animatorWeaponNumber is missing or negative";
  return {};
}

void WeaponDatabase::RefuseBroken(engine::Log& log) {
  auto refuse = [&](std::vector<WeaponData*>& list) {
    std::erase_if(list, [&](WeaponData* w) {
      // Null entries go first, since Problem and name() need an object.
      if (!w) {
        log.Error("WeaponDatabase: an empty entry is refused");
        return true;
      }
      std::string problem = w->Problem();
      if (problem.empty()) return false;
      log.Error("WeaponDatabase: weapon " + w->name() + " is refused: " + problem);
      return true;
    });
  };
  refuse(humanWeapons);
  refuse(zombieWeapons);
}

WeaponData* WeaponDatabase::FindHuman(const std::string& name) const {
  for (WeaponData* w : humanWeapons) {
    if (w && w->name() == name) return w;
  }
  return nullptr;
}

WeaponData* WeaponDatabase::Find(const std::string& name) const {
  // A human weapon hides a zombie weapon of the same name.
  if (WeaponData* w = FindHuman(name)) return w;
  for (WeaponData* w : zombieWeapons) {
    if (w && w->name() == name) return w;
  }
  return nullptr;
}

}  // namespace hf
