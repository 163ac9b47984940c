// Pushes the owner's character away from a hit: each hit adds to a push that moves the
// character a hundredth of its length per frame and shrinks by `speed` per frame, both
// counted in frames rather than seconds, as the feel of a hit was tuned that way.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace hf::physics {
class CharacterController;
}

namespace hf {

class PlayerKnockback : public engine::Component {
 public:
  float speed = 0.1f;            // how much the push's length shrinks each frame
  float mass = 3;                // divides every added push
  engine::Vector3 impact{0.0f};  // current push, in world units per 100 frames
  engine::Ref<physics::CharacterController> character;
  bool freeze = false;  // pushes are ignored and not applied

  void Awake() override;
  void Update() override;

  // Never pushes downwards: a direction below the horizon is mirrored upwards.
  void AddImpact(engine::Vector3 dir, float force);
  // Used by the freeze buff; drops any push in progress.
  void SetFreeze(bool value);
};

}  // namespace hf
