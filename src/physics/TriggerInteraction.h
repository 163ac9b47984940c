// Whether a query sees trigger colliders.
#pragma once

namespace hf::physics {

enum class TriggerInteraction {
  UseGlobal,  // the world's queriesHitTriggers setting (on by default)
  Ignore,
  Collide,
};

}  // namespace hf::physics
