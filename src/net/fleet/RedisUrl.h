// Where the fleet's directory lives: redis://HOST:PORT[/DB].
#pragma once

#include <cstdint>
#include <string>

namespace hf::net {

struct RedisUrl {
  std::string host;
  std::uint16_t port = 6379;
  int db = 0;
  std::string ToString() const;
};

// False with `error` set when `text` is not redis://HOST:PORT[/DB] (port 1-65535, DB a
// number from 0 to 15).
bool ParseRedisUrl(const std::string& text, RedisUrl& out, std::string& error);

}  // namespace hf::net
