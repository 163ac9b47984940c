// How well a bot plays: how soon it reacts to what it sees, how far off its aim lands and
// how fast it turns. Every bot of a run may have its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hf::bots {

struct BotProfile {
  float reactionSeconds = 0.35f;     // from first sight of a target to acting on it
  float aimErrorDegrees = 3.0f;      // largest offset of the aim point, redrawn every so often
  float turnDegreesPerSecond = 240;  // how fast the view follows where it wants to look
  float viewDistance = 60;           // metres a bot can pick out another player at
  float fieldOfViewDegrees = 110;    // horizontal width of what it sees
  float burstSeconds = 0.6f;         // a human holds "Fire" this long ...
  float burstPauseSeconds = 0.35f;   // ... and lets go this long
  float keepDistance = 9;            // a human backs away from zombies nearer than this
  float chatChance = 0.25f;          // share of rounds a bot says something at the start

  // "easy", "normal", "hard"; nothing for another name.
  static std::optional<BotProfile> Named(std::string_view name);
};

// "easy, normal, hard": for help texts and error messages.
std::string BotProfileNames();

}  // namespace hf::bots
