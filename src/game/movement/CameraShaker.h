// Shakes the first-person camera on a shot.
// The player root refers to it already; its behaviour is added with that part of the game.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class CameraShaker : public engine::Component {};

}  // namespace hf
