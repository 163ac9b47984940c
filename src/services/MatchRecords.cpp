/*
 * Finds the Monday, 00:00 UTC, that starts a time's week, and converts leaderboard names to and
 * from text. The two name functions are inverses: a new stat needs a branch in both, or its text
 * comes out as "wins".
 */
#include "services/MatchRecords.h"

namespace hf::services {
namespace {

constexpr std::int64_t kWeekSeconds = 7 * 24 * 3600;
// 1970-01-05, the first Monday of the unix epoch.
constexpr std::int64_t kFirstMonday = 4 * 24 * 3600;
constexpr const char* kWeeklySuffix = "-weekly";

}  // namespace

std::int64_t WeekStart(std::int64_t unixSeconds) {
  std::int64_t intoWeek = (unixSeconds - kFirstMonday) % kWeekSeconds;
  // The remainder takes the dividend's sign. Time 0 gives -345600, corrected to 259200, so its
  // week starts at -259200, three days earlier.
  if (intoWeek < 0) intoWeek += kWeekSeconds;
  return unixSeconds - intoWeek;
}

std::optional<LeaderboardName> ParseLeaderboardName(const std::string& name) {
  LeaderboardName out;
  std::string stat = name;
  // The suffix goes first, so "kills-weekly" is matched as "kills".
  if (stat.ends_with(kWeeklySuffix)) {
    out.weekly = true;
    stat.resize(stat.size() - std::char_traits<char>::length(kWeeklySuffix));
  }
  if (stat == "kills") {
    out.stat = LeaderboardStat::Kills;
  } else if (stat == "infections") {
    out.stat = LeaderboardStat::Infections;
  } else if (stat == "wins") {
    out.stat = LeaderboardStat::Wins;
  } else {
    return std::nullopt;
  }
  return out;
}

std::string LeaderboardNameText(const LeaderboardName& name) {
  const char* stat = name.stat == LeaderboardStat::Kills        ? "kills"
                     : name.stat == LeaderboardStat::Infections ? "infections"
                                                                : "wins";
  return std::string(stat) + (name.weekly ? kWeeklySuffix : "");
}

}  // namespace hf::services
