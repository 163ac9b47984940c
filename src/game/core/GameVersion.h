// The application's version and the game's other deployment settings. The version is
// one setting with two uses: the lobby connects to the room network with it as the game
// version (so clients of different releases never meet in one room), and the version
// check compares it with the one the backend publishes.
#pragma once

#include <string>

#include "engine/data/DataAsset.h"

namespace hf {

// The version this build was released as: the default of the setting, and what an App
// without the "GameSettings" asset runs as. A decimal number with "." as separator.
inline constexpr const char* kGameVersion = "1.0";

// The data asset "GameSettings": what a deployment sets rather than the code.
class GameSettings : public engine::DataAsset {
 public:
  std::string version = kGameVersion;
  // The game's title on the backend service.
  std::string backendTitleId;
  // The game's application key on the advertising service.
  std::string advertAppKey;
};

// The current App's "GameSettings" asset; null when it has none.
const GameSettings* CurrentGameSettings();
// The application version string of the current App.
std::string ApplicationVersion();
// Reads a version as the invariant decimal format writes it ("1.6", " 2 ", "1e1"); false
// for anything else ("1,6", "1.0.0", "", "nan").
bool ParseVersion(const std::string& text, float& out);

}  // namespace hf
