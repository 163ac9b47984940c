// What the referee reads off its own copy of the room: a held call's arguments, and
// whether a player is dead as the copy shows it (its death call).
#pragma once

#include <cstddef>

#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/RoomClient.h"

namespace hf {

// The call's argument `i` when it is a T; null otherwise.
template <class T>
const T* CallArg(const net::JudgedCall& call, std::size_t i) {
  return i < call.args.size() ? call.args[i].get<T>() : nullptr;
}

inline bool IsDead(const PlayerManager& p) {
  const PlayerHealth* health = p.playerHealth.Get();
  return health && health->death;
}

}  // namespace hf
