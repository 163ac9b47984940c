// Whether fixed scenery stands between two points: walls, floors and the like, never a
// player, a moving body or breakable scenery (whose state the referee's copy may not
// yet share with the shooter's).
#pragma once

#include "engine/math/Types.h"

namespace hf {

// In the physics world of the App being stepped on this thread.
bool StaticSceneryBetween(const engine::Vector3& from, const engine::Vector3& to);

}  // namespace hf
