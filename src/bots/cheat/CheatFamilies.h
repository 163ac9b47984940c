// The cheats by what they forge; each maker returns null for a cheat not its own.
#pragma once

#include <memory>

#include "bots/cheat/Cheat.h"

namespace hf::bots {

// Speed, Teleport, GodMode: what the phone streams about itself.
std::unique_ptr<Cheater> MakeMoveCheater(Cheat cheat, const CheatTarget& target);
// Damage, FireRate, ThroughWalls, FarInfection: the hits it sends.
std::unique_ptr<Cheater> MakeHitCheater(Cheat cheat, const CheatTarget& target);
// MasterCalls, ForgedSender: calls it has no right to send.
std::unique_ptr<Cheater> MakeCallCheater(Cheat cheat, const CheatTarget& target);

}  // namespace hf::bots
