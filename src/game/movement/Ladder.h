// A ladder volume: a trigger box tagged "Ladder" that a player latches to on entry. It
// climbs along world up over the box's height.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"

namespace hf::physics {
class BoxCollider;
}  // namespace hf::physics

namespace hf {

class Ladder : public engine::Component {
 public:
  engine::Vector3 climbDir{0.0f};
  engine::Ref<physics::BoxCollider> col;

  void Start() override;
  engine::Vector3 ClimbDirection() const { return climbDir; }

  // Authoring check: takes the object's box as the volume, makes it a trigger and tags
  // the object "Ladder"; a ladder without a box is refused.
  std::string Validate();
};

}  // namespace hf
