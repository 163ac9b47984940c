/*
 * Maps typed getters and setters onto the keyed values a player carries. Getters go through
 * ReadOr, which looks in the Player object passed in; setters go through Write, which hands a
 * one-entry change to the current room client. The two sides of a property have to name the same
 * stored type, which is why the counters are written and read as std::int32_t and the player type
 * as std::uint8_t.
 */
#include "game/core/PlayerProperties.h"

#include "engine/core/App.h"
#include "game/core/PropiertiesKeys.h"
#include "net/client/RoomClient.h"

namespace hf {
namespace {

using engine::Value;

// T has to be the exact stored type: reading a counter written as std::int32_t with another
// integer type would give the fallback, not a converted number.
template <class T>
T ReadOr(const Player& player, const char* key, T fallback) {
  const Value* v = player.Get(key);
  const T* t = v ? v->get<T>() : nullptr;
  return t ? *t : fallback;
}

// Without a room client the value is dropped and only the log tells, as callers get no result.
void Write(Player& player, const char* key, Value value) {
  net::RoomClient* c = net::RoomClient::Current();
  if (!c) {
    engine::Debug::LogError(std::string("player property '") + key + "' written without a room network");
    return;
  }
  c->SetPlayerProperties(player, {{key, std::move(value)}});
}

}  // namespace

void PlayerProperties::SetPlayerType(Player& player, PlayerType type) {
  Write(player, PropiertiesKeys::PlayerType, Value(static_cast<std::uint8_t>(type)));
}
PlayerType PlayerProperties::GetPlayerType(const Player& player) {
  // The byte may come from another client, so it is range-checked before the cast: 2 gives Zombie,
  // while 3 gives Spectator instead of a value outside the enum.
  std::uint8_t raw = ReadOr<std::uint8_t>(player, PropiertiesKeys::PlayerType, 0);
  return raw <= static_cast<std::uint8_t>(PlayerType::Zombie) ? static_cast<PlayerType>(raw)
                                                              : PlayerType::Spectator;
}
void PlayerProperties::SetHumanSkin(Player& player, const std::string& skin) {
  Write(player, PropiertiesKeys::HumanSkin, Value(skin));
}
std::string PlayerProperties::GetHumanSkin(const Player& player) {
  return ReadOr<std::string>(player, PropiertiesKeys::HumanSkin, "");
}
void PlayerProperties::SetZombieSkin(Player& player, const std::string& skin) {
  Write(player, PropiertiesKeys::ZombieSkin, Value(skin));
}
std::string PlayerProperties::GetZombieSkin(const Player& player) {
  return ReadOr<std::string>(player, PropiertiesKeys::ZombieSkin, "");
}
void PlayerProperties::SetDeath(Player& player, bool death) {
  Write(player, PropiertiesKeys::Death, Value(death));
}
bool PlayerProperties::IsDeath(const Player& player) {
  return ReadOr<bool>(player, PropiertiesKeys::Death, false);
}
void PlayerProperties::SetKills(Player& player, int newScore) {
  Write(player, PropiertiesKeys::Kills, Value(std::int32_t{newScore}));
}
int PlayerProperties::GetKills(const Player& player) {
  return ReadOr<std::int32_t>(player, PropiertiesKeys::Kills, 0);
}
// Writes the new total, not the difference: 4 kills plus 1 sends 5, and a player without the key
// counts from 0.
void PlayerProperties::AddKills(Player& player, int scoreToAddToCurrent) {
  SetKills(player, GetKills(player) + scoreToAddToCurrent);
}
void PlayerProperties::SetDeaths(Player& player, int newScore) {
  Write(player, PropiertiesKeys::Deaths, Value(std::int32_t{newScore}));
}
int PlayerProperties::GetDeaths(const Player& player) {
  return ReadOr<std::int32_t>(player, PropiertiesKeys::Deaths, 0);
}
void PlayerProperties::AddDeaths(Player& player, int scoreToAddToCurrent) {
  SetDeaths(player, GetDeaths(player) + scoreToAddToCurrent);
}

}  // namespace hf
