// Why a map has no navigation mesh: no walkable ground, no spawn point on it, or a
// player template the agent cannot be read from. Raised when the map loads, before any
// bot plays on it, with the map's name in the message.
#pragma once

#include <stdexcept>
#include <string>

namespace hf::bots {

class NavBuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace hf::bots
