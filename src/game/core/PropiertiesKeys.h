// The keys of the room and player properties every client of a room agrees on.
#pragma once

namespace hf {

struct PropiertiesKeys {
  static constexpr const char* MapKey = "Map";
  static constexpr const char* GameMode = "GameMode";
  static constexpr const char* StartTime = "StartTime";
  static constexpr const char* Duration = "Duration";  // declared only; nothing uses it
  static constexpr const char* Infected = "Infected";
  static constexpr const char* RoundKey = "RoundKey";
  static constexpr const char* Death = "Death";
  static constexpr const char* HumanSkin = "HumanSkin";
  static constexpr const char* ZombieSkin = "ZombieSkin";
  static constexpr const char* PlayerType = "PlayerType";
  static constexpr const char* Deaths = "Deaths";
  static constexpr const char* Kills = "Kills";
};

}  // namespace hf
