// A player of the room as this client sees it: actor number, nickname and properties.
// The local player exists outside rooms too (its nickname and the properties it takes
// into the next room).
#pragma once

#include <cstdint>
#include <string>

#include "engine/data/Value.h"

namespace hf::net {

class Player {
 public:
  std::int32_t actorNumber = 0;
  std::string nickName;
  engine::ValueDict customProperties;
  bool isLocal = false;
  bool isInactive = false;
  // The account the server admitted the player's connection for; known to a room's
  // hosted member only (empty elsewhere, and on servers that check no tickets).
  std::string account;

  // The property, or null when it is not set.
  const engine::Value* Get(const std::string& key) const {
    auto it = customProperties.find(key);
    return it == customProperties.end() ? nullptr : &it->second;
  }
};

}  // namespace hf::net
