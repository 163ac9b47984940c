#include "game/core/SenderRateLimit.h"

#include <algorithm>

namespace hf {

bool SenderRateLimit::Allow(std::int32_t sender, double now) {
  auto [it, fresh] = turns_.try_emplace(sender, Turns{static_cast<double>(burst_), now});
  Turns& t = it->second;
  // Times from the server never run backwards for one sender; a late one earns nothing.
  if (!fresh && now > t.at) {
    t.left = std::min<double>(burst_, t.left + (now - t.at) / interval_);
    t.at = now;
  }
  if (t.left < 1) return false;
  t.left -= 1;
  return true;
}

}  // namespace hf
