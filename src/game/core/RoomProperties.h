// Typed access to the properties of the room this client is in. Getters read the local
// copy and never wait; a missing key or a value of another type reads as the default.
// Setters write one key each (only the master client's writes are accepted).
#pragma once

#include <string>

namespace hf {

struct RoomProperties {
  static void SetMap(const std::string& map);
  static std::string GetMap();
  static void SetStartTime(float value);
  static float GetStartTime();
  // Whether the room has "StartTime" at all (a missing one keeps a reader's clock).
  static bool HasStartTime();
  static void SetRound(int value);
  static int GetRound();
  static void SetInfected(bool value);
  static bool GetInfected();
  static std::string GetGameMode();
};

}  // namespace hf
