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

// One weapon's own figures, from its first-person template.
struct WeaponFigures {
  float damage = 0;  // per ray, before the body part's factor
  float impact = 0;
  int pellets = 1;   // rays per shot (a shotgun's `fraction`)
  int type = 0;      // LocalWeapon::TypeWeapon
};
WeaponFigures FiguresOf(const WeaponData& weapon);
// The strongest body part's factor over every skin of `skins` (none: 1).
float LargestHitFactor(const SkinDatabase* skins);
// Every body part's factor there is over the skins of `skins`, each once (none: just 1).
std::vector<float> HitFactors(const SkinDatabase* skins);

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
