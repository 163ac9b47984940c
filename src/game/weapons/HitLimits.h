// The most one hit can carry, from the arsenal's own numbers: a receiver refuses a hit
// beyond what any weapon of the attacker's side deals on the strongest body part (a
// member of the room can send `TakeDamage` with any figures it likes).
//
// The numbers come from the weapons' first-person templates (damage, impact) and the
// skins' hit boxes (multiplier), as the data files give them.
#pragma once

#include <vector>

#include "game/core/PlayerType.h"

namespace hf {

class SkinDatabase;
class WeaponData;

struct HitLimits {
  float damage = 0;  // per ray, the body part's factor included
  float impact = 0;

  // Finite, not negative, and within the limits (with room for rounding).
  bool Allows(float damage, float impact) const;
};

// One ray of any of `weapons` on any body part of any skin of `skins` (none: factor 1).
HitLimits BodyHitLimits(const std::vector<WeaponData*>& weapons, const SkinDatabase* skins);
// One shot of any of `weapons` on breakable scenery, which has no body parts.
float SceneryDamageLimit(const std::vector<WeaponData*>& weapons);

// The same for the arsenal and skins of this App's match: one ray of `side`'s weapons,
// and one shot of any weapon on scenery. Without a match (no arsenal) nothing passes.
HitLimits MatchHitLimits(PlayerType side);
float MatchSceneryDamageLimit();
// The largest factor any weapon of `side` in this App's match puts on its holder's speed
// (at least 1).
float MatchSpeedFactorLimit(PlayerType side);

}  // namespace hf
