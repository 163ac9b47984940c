// What a ray or sphere cast hit: the collider, where, the surface normal there and how
// far along the cast.
#pragma once

#include "engine/math/Types.h"
#include "physics/ColliderHit.h"

namespace hf::physics {

struct RaycastHit : ColliderHit {
  engine::Vector3 point{0};
  engine::Vector3 normal{0};
  float distance = 0;
};

}  // namespace hf::physics
