/*
 * Turns typed calls into lookups and one-key writes on the current room. Getters go through Read,
 * setters through Write, and both ask for the current RoomClient on each call, so no state is kept
 * here between calls or rooms.
 */
#include "game/core/RoomProperties.h"

#include "engine/core/App.h"
#include "game/core/PropiertiesKeys.h"
#include "net/client/RoomClient.h"

namespace hf {
namespace {

using engine::Value;

// Null stands alike for no client, no current room and no such key, so ReadOr needs just one test
// for all three.
const Value* Read(const char* key) {
  net::RoomClient* c = net::RoomClient::Current();
  const net::Room* room = c ? c->CurrentRoom() : nullptr;
  return room ? room->Get(key) : nullptr;
}

template <class T>
T ReadOr(const char* key, T fallback) {
  const Value* v = Read(key);
  const T* t = v ? v->get<T>() : nullptr;
  return t ? *t : fallback;
}

// Only a missing client is caught and logged here; whether the client is in a room is not checked.
void Write(const char* key, Value value) {
  net::RoomClient* c = net::RoomClient::Current();
  if (!c) {
    engine::Debug::LogError(std::string("room property '") + key + "' written without a room network");
    return;
  }
  c->SetRoomProperties({{key, std::move(value)}});
}

}  // namespace

void RoomProperties::SetMap(const std::string& map) { Write(PropiertiesKeys::MapKey, Value(map)); }
std::string RoomProperties::GetMap() { return ReadOr<std::string>(PropiertiesKeys::MapKey, ""); }
void RoomProperties::SetStartTime(float value) { Write(PropiertiesKeys::StartTime, Value(value)); }
float RoomProperties::GetStartTime() { return ReadOr<float>(PropiertiesKeys::StartTime, 0.0f); }
// Tells a stored start time of 0 from a missing one, which GetStartTime both reports as 0. It
// tests for float, the type SetStartTime writes, so a value of another type counts as missing.
bool RoomProperties::HasStartTime() {
  const Value* v = Read(PropiertiesKeys::StartTime);
  return v && v->is<float>();
}
void RoomProperties::SetRound(int value) { Write(PropiertiesKeys::RoundKey, Value(std::int32_t{value})); }
int RoomProperties::GetRound() { return ReadOr<std::int32_t>(PropiertiesKeys::RoundKey, 0); }
void RoomProperties::SetInfected(bool value) { Write(PropiertiesKeys::Infected, Value(value)); }
bool RoomProperties::GetInfected() { return ReadOr<bool>(PropiertiesKeys::Infected, false); }
std::string RoomProperties::GetGameMode() { return ReadOr<std::string>(PropiertiesKeys::GameMode, ""); }

}  // namespace hf
