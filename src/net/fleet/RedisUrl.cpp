#include "net/fleet/RedisUrl.h"

#include <charconv>

namespace hf::net {

namespace {

bool ParseNumber(const std::string& s, long max, long& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end check refuses trailing text: "63x" would otherwise pass as 63.
  return ec == std::errc() && end == s.data() + s.size() && out >= 0 && out <= max;
}

}  // namespace

std::string RedisUrl::ToString() const {
  return "redis://" + host + ":" + std::to_string(port) + "/" + std::to_string(db);
}

bool ParseRedisUrl(const std::string& text, RedisUrl& out, std::string& error) {
  const std::string scheme = "redis://";
  // Set first so every early return carries it; success clears it. `out` is written only after all
  // parts pass.
  error = "expected redis://HOST:PORT[/DB], got \"" + text + "\"";
  if (text.rfind(scheme, 0) != 0) return false;
  std::string rest = text.substr(scheme.size());
  std::string dbPart;
  if (auto slash = rest.find('/'); slash != std::string::npos) {
    dbPart = rest.substr(slash + 1);
    rest = rest.substr(0, slash);
  }
  auto colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  long port = 0, db = 0;
  if (!ParseNumber(rest.substr(colon + 1), 65535, port) || port == 0) return false;
  // No slash, or a slash with nothing after it, selects database 0.
  if (!dbPart.empty() && !ParseNumber(dbPart, 15, db)) return false;
  out.host = rest.substr(0, colon);
  out.port = static_cast<std::uint16_t>(port);
  out.db = static_cast<int>(db);
  error.clear();
  return true;
}

}  // namespace hf::net
