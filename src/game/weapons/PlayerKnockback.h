// Pushes the owner's character away from a hit.
// The player root refers to it already; its behaviour is added with that part of the game.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class PlayerKnockback : public engine::Component {};

}  // namespace hf
