// A body of water: a trigger box whose top is the water surface. While a player's
// movement controller is inside and its origin lies below the height at which a player
// walks out (the surface + 0.9), the volume tells it the surface height every physics step.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf::physics {
class BoxCollider;
}  // namespace hf::physics

namespace hf {

class FPSController;

class WaterVolume : public engine::Component {
 public:
  engine::Ref<physics::BoxCollider> col;

  // World height of the top of the box.
  float SurfaceHeight() const;

  void FixedUpdate() override;
  void OnTriggerEnter(physics::Collider& other) override;
  void OnTriggerExit(physics::Collider& other) override;

  // Authoring check: the object's box becomes the (trigger) volume; water without a box
  // or with a flat one is refused.
  std::string Validate();

 private:
  std::vector<engine::Ref<FPSController>> inside_;
};

}  // namespace hf
