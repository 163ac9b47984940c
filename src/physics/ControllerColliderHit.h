// One collider touched by a CharacterController's Move, reported to the components of
// the controller's object once per collider and move.
#pragma once

#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "physics/ColliderHit.h"

namespace hf::physics {

class CharacterController;

struct ControllerColliderHit : ColliderHit {
  engine::Ref<CharacterController> controller;
  engine::Vector3 point{0};          // the contact on the touched surface
  engine::Vector3 normal{0};         // the surface normal there, facing the controller
  engine::Vector3 moveDirection{0};  // the unit direction the controller was moving in
  float moveLength = 0;              // how far the move had carried it until the touch
};

}  // namespace hf::physics
