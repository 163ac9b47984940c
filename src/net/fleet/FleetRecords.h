// How a node's records are written into the directory: its room lists as one binary
// value (the room list's own wire encoding, per game version), its state as the fields
// of a hash.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "net/server/RoomDirectory.h"

namespace hf::net {

std::string EncodeLobbies(const std::vector<FleetLobby>& lobbies);
// False when `bytes` is not a list of lobbies.
bool DecodeLobbies(const std::string& bytes, std::vector<FleetLobby>& out);

// The hash fields of a node, and the node back from them (false when one is missing).
std::vector<std::pair<std::string, std::string>> NodeFields(const FleetNode& node);
bool NodeFromFields(const std::vector<std::string>& flatFields, FleetNode& out);

}  // namespace hf::net
