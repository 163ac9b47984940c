// The application's version string. The lobby connects with it as the game version, so
// clients of different releases never meet in one room.
#pragma once

namespace hf {

inline constexpr const char* kGameVersion = "1.0.0";

}  // namespace hf
