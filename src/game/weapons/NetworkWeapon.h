// The third-person model of a weapon, shown in a remote player's hands.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/TransformRef.h"

namespace hf {

class NetworkWeapon : public engine::Component {
 public:
  engine::TransformRef muzzleFlashPoint;  // may be empty
};

}  // namespace hf
