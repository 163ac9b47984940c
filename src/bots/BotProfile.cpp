#include "bots/BotProfile.h"

namespace hf::bots {

std::optional<BotProfile> BotProfile::Named(std::string_view name) {
  BotProfile p;
  if (name == "normal") return p;
  if (name == "easy") {
    p.reactionSeconds = 0.8f;
    p.aimErrorDegrees = 7;
    p.turnDegreesPerSecond = 140;
    p.viewDistance = 40;
    return p;
  }
  if (name == "hard") {
    p.reactionSeconds = 0.15f;
    p.aimErrorDegrees = 1.2f;
    p.turnDegreesPerSecond = 420;
    p.viewDistance = 80;
    return p;
  }
  return std::nullopt;
}

std::string BotProfileNames() {
  return "easy, normal, hard";
}

}  // namespace hf::bots
