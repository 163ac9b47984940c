// The cheats a modified phone could play, for the tests and benchmarks of the checks
// that catch them. Built as a library of its own that only tests and benchmarks link:
// no player-facing program offers it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hf::engine {
class App;
}
namespace hf::net {
class RoomClient;
}

namespace hf::bots {

enum class Cheat {
  Speed,         // moves three times as fast as the rules let it
  Teleport,      // jumps across the map in place
  Damage,        // deals ten times a weapon's damage
  FireRate,      // fires three times as fast as its weapon
  ThroughWalls,  // hits players behind static scenery
  FarInfection,  // infects from 10 m away
  GodMode,       // ignores the damage it takes
  MasterCalls,   // sends calls only the master may send
  ForgedSender,  // speaks in another player's name
};

// "speed", "teleport", "damage", "fire-rate", "through-walls", "far-infection",
// "god-mode", "master-calls", "forged-sender".
std::string_view CheatName(Cheat cheat);
std::optional<Cheat> CheatNamed(std::string_view name);
// Every cheat's name, comma-separated: for help texts and error messages.
std::string CheatNames();
inline constexpr Cheat kAllCheats[] = {Cheat::Speed,        Cheat::Teleport,     Cheat::Damage,
                                       Cheat::FireRate,     Cheat::ThroughWalls, Cheat::FarInfection,
                                       Cheat::GodMode,      Cheat::MasterCalls,  Cheat::ForgedSender};

// The phone a cheat acts on: its App and room client, and a seed for whatever it draws.
struct CheatTarget {
  engine::App& app;
  net::RoomClient& client;
  std::uint64_t seed = 1;
};

// One cheat at work on one phone. Update() runs after each frame of the phone's App
// (after its bot's Update, when a bot plays it), on the phone's thread.
class Cheater {
 public:
  virtual ~Cheater() = default;
  virtual void Update() = 0;
  virtual Cheat cheat() const = 0;
};

std::unique_ptr<Cheater> MakeCheater(Cheat cheat, const CheatTarget& target);

}  // namespace hf::bots
