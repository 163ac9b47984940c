// The player's weapons: loadout, switching, firing and their network replay.
// The player root refers to it already; its behaviour is added with that part of the game.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class PlayerWeaponManager : public engine::Component {};

}  // namespace hf
