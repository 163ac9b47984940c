// Streams the owner's movement flags and look to the other clients and replays them there.
// The player root refers to it already; its behaviour is added with that part of the game.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class PlayerSync : public engine::Component {};

}  // namespace hf
