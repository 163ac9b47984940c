#include "bots/cheat/CheatFamilies.h"

namespace hf::bots {

// Not played yet: MakeCheater reports the cheat as missing.
std::unique_ptr<Cheater> MakeHitCheater(Cheat, const CheatTarget&) { return nullptr; }

}  // namespace hf::bots
