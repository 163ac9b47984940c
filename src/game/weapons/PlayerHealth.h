// The player's hit points, applied on the owner's client and streamed to the others.
// The player root refers to it already; its behaviour is added with that part of the game.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class PlayerHealth : public engine::Component {};

}  // namespace hf
