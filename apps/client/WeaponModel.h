// The first-person weapon as simple shapes, by kind: a knife's blade, a pistol's slide
// and grip, a rifle's receiver, barrel, magazine and stock, a shotgun's long barrel and
// pump, two pistols, a grenade, a zombie's bare hands. Shapes sit in the model's own
// space (+z forward), the barrel reaching to the muzzle point of the weapon's template.
#pragma once

#include <vector>

#include "engine/math/Types.h"
#include "game/weapons/LocalWeapon.h"

namespace hf::client {

struct WeaponPiece {
  bool sphere = false;  // a unit sphere, otherwise a unit cube centred on the origin
  engine::Matrix4 model{1};
  engine::Color color;
};

// `muzzle`: where the template's muzzle point is (its local position), or none.
std::vector<WeaponPiece> WeaponShape(TypeWeapon type, const engine::Vector3* muzzle);

// The flash at the muzzle: a bright star, turned by `roll` degrees about the barrel.
std::vector<WeaponPiece> MuzzleFlashShape(float roll);

}  // namespace hf::client
