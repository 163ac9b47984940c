/*
 * Ties each cheat to its text name and builds the cheater that plays it. CheatName holds the only
 * spellings; parsing and listing both walk kAllCheats through it, so a cheat left out of that
 * array can be neither parsed nor listed.
 */
#include "bots/cheat/Cheat.h"

#include <stdexcept>

#include "bots/cheat/CheatFamilies.h"

namespace hf::bots {

std::string_view CheatName(Cheat cheat) {
  switch (cheat) {
    case Cheat::Speed: return "speed";
    case Cheat::Teleport: return "teleport";
    case Cheat::Damage: return "damage";
    case Cheat::FireRate: return "fire-rate";
    case Cheat::ThroughWalls: return "through-walls";
    case Cheat::FarInfection: return "far-infection";
    case Cheat::GodMode: return "god-mode";
    case Cheat::MasterCalls: return "master-calls";
    case Cheat::ForgedSender: return "forged-sender";
  }
  return "";
}

// The match is exact and case-sensitive: "fire-rate" gives FireRate, "Fire-Rate" gives nothing.
std::optional<Cheat> CheatNamed(std::string_view name) {
  for (Cheat c : kAllCheats) {
    if (CheatName(c) == name) return c;
  }
  return std::nullopt;
}

std::string CheatNames() {
  std::string out;
  for (Cheat c : kAllCheats) {
    if (!out.empty()) out += ", ";
    out += CheatName(c);
  }
  return out;
}

// The families don't overlap, so at most one maker answers. The cheater keeps references to the
// target's App and client, which must outlive it.
std::unique_ptr<Cheater> MakeCheater(Cheat cheat, const CheatTarget& target) {
  if (auto c = MakeMoveCheater(cheat, target)) return c;
  if (auto c = MakeHitCheater(cheat, target)) return c;
  if (auto c = MakeCallCheater(cheat, target)) return c;
  throw std::logic_error("no cheater plays '" + std::string(CheatName(cheat)) + "' yet");
}

}  // namespace hf::bots
