/*
 * Counts lines by kind in fixed windows that start with a kind's first line. Admission decides on
 * a line as it comes, and collecting what is due closes ended windows and yields their summaries.
 * With the defaults, 25 like lines within 5 s give 10 written and one summary of 15 more.
 */
#include "engine/core/LogFloodGuard.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace hf::engine {

// Level 1 with "peer 12 lost" gives the key "1peer # lost", the same as for peer 7.
std::string LogFloodGuard::KindOf(int level, std::string_view text) {
  std::string key(1, static_cast<char>('0' + level));
  for (char c : text) {
    bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) {
      key += c;
    } else if (key.back() != '#') {
      key += '#';
    }
  }
  return key;
}

LogFloodGuard::Summary LogFloodGuard::SummaryOf(const Kind& k) const {
  // The window's length, or less when it is cut short (by a long gap between lines).
  long seconds = std::lround(settings_.windowS);
  // A window of 0.4 s rounds to 0 and is shown as 1.
  return {k.level, "\u2026 " + std::to_string(k.counted) + " more in the last " +
                       std::to_string(std::max(1L, seconds)) + " s: " + k.first};
}

bool LogFloodGuard::Admit(int level, std::string_view text, double nowS) {
  std::string key = KindOf(level, text);
  auto it = kinds_.find(key);
  if (it != kinds_.end() && nowS - it->second.windowStartS >= settings_.windowS) {
    // The scan in Due is throttled, so a window can be found ended here first; its summary waits
    // for the next Due call.
    if (it->second.counted > 0) pending_.push_back(SummaryOf(it->second));
    kinds_.erase(it);
    it = kinds_.end();
  }
  if (it == kinds_.end()) {
    if (kinds_.size() < settings_.maxKinds)
      kinds_.emplace(std::move(key), Kind{level, std::string(text), nowS, 1, 0});
    return true;
  }
  Kind& k = it->second;
  if (k.written < settings_.linesPerWindow) {
    ++k.written;
    return true;
  }
  ++k.counted;
  return false;
}

std::vector<LogFloodGuard::Summary> LogFloodGuard::Due(double nowS) {
  std::vector<Summary> out;
  out.swap(pending_);
  // Kinds are looked at a few times a second at most, not on every line.
  if (nowS < nextScanS_) return out;
  nextScanS_ = nowS + std::min(0.25, settings_.windowS);
  for (auto it = kinds_.begin(); it != kinds_.end();) {
    if (nowS - it->second.windowStartS < settings_.windowS) {
      ++it;
      continue;
    }
    if (it->second.counted > 0) out.push_back(SummaryOf(it->second));
    it = kinds_.erase(it);
  }
  return out;
}

}  // namespace hf::engine
