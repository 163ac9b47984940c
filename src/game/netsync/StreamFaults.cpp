/*
 * Keeps one set of sender and kind pairs per App and lets the insertion into it decide whether a
 * warning is written.
 */
#include "game/netsync/StreamFaults.h"

#include <set>
#include <utility>

#include "engine/core/App.h"
#include "engine/core/AppStatic.h"

namespace hf {
namespace {

using Seen = std::set<std::pair<std::int32_t, std::string>, std::less<>>;
engine::AppStatic<Seen> seen;

}  // namespace

bool StreamFaults::Reported(engine::App& app, std::int32_t sender, std::string_view kind) {
  const Seen& s = seen.Get(app);
  return s.find(std::make_pair(sender, std::string(kind))) != s.end();
}

bool StreamFaults::Report(engine::App& app, std::int32_t sender, std::string_view kind,
                          std::string_view detail) {
  // The insertion tells whether the pair is new. The detail is not in the key, so the same kind
  // with another detail stays silent.
  if (!seen.Get(app).emplace(sender, std::string(kind)).second) return false;
  std::string line(kind);
  line += " from actor " + std::to_string(sender);
  if (!detail.empty()) {
    line += ": ";
    line += detail;
  }
  app.log().Warning(std::move(line));
  return true;
}

}  // namespace hf
