#include "game/referee/PlayerTrack.h"

namespace hf {

void PlayerTrack::Hold(const WeaponData* weapon, double now) {
  held[heldCount % kHeldKept] = Held{weapon, now};
  ++heldCount;
}

PlayerTrack::Clip& PlayerTrack::ClipOf(const WeaponData& weapon) {
  for (Clip& c : clips) {
    if (c.weapon == &weapon) return c;
  }
  for (Clip& c : clips) {
    if (!c.weapon) return c = Clip{&weapon, 0};
  }
  // More weapons than a loadout holds: the oldest count starts over.
  clips[0] = Clip{&weapon, 0};
  return clips[0];
}

}  // namespace hf
