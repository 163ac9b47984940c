#include "bots/BotProfile.h"

namespace hf::bots {

std::optional<BotProfile> BotProfile::Named(std::string_view name) {
  // Only the reactions, the aim, the turn and the sight differ; the rest is as "normal".
  if (name == "normal") return BotProfile{};
  if (name == "easy") {
    return BotProfile{.reactionSeconds = 0.8f,
                      .aimErrorDegrees = 7,
                      .turnDegreesPerSecond = 140,
                      .viewDistance = 40};
  }
  if (name == "hard") {
    return BotProfile{.reactionSeconds = 0.15f,
                      .aimErrorDegrees = 1.2f,
                      .turnDegreesPerSecond = 420,
                      .viewDistance = 80};
  }
  return std::nullopt;
}

std::string BotProfileNames() {
  return "easy, normal, hard";
}

}  // namespace hf::bots
