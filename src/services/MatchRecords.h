// What the backend keeps of play: the scoreboard a room server sends at a match's end,
// each account's running totals and recent matches, and the leaderboards ranked by
// those totals, all-time and for the week (weeks start on Monday 00:00 UTC).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hf::services {

// One account's line of a match's scoreboard.
struct PlayerMatchLine {
  std::int64_t accountId = 0;
  std::string nickname;
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  std::int64_t infections = 0;  // infections given
  double humanSeconds = 0;
  double zombieSeconds = 0;
  std::int64_t roundsWon = 0;
};

struct MatchResult {
  std::string matchId;  // chosen by the room server; a result is stored once per id
  std::string map;
  std::string mode;
  std::int64_t endedAt = 0;  // unix seconds; picks the week the match counts in
  std::vector<PlayerMatchLine> players;
};

enum class RecordOutcome { Stored, Duplicate, UnknownAccount, Failed };

// A match as one account played it.
struct PlayedMatch {
  std::string matchId;
  std::string map;
  std::string mode;
  std::int64_t endedAt = 0;
  PlayerMatchLine line;
};

struct PlayerStats {
  std::int64_t matches = 0;
  PlayerMatchLine totals;  // summed over every match; the nickname is the latest one
  std::vector<PlayedMatch> recent;  // newest first
};

enum class LeaderboardStat { Kills, Infections, Wins };

// A board's name on the wire: "kills", "infections", "wins" (all-time) and the same with
// "-weekly" (this week's). Wins are rounds won.
struct LeaderboardName {
  LeaderboardStat stat = LeaderboardStat::Kills;
  bool weekly = false;
};
std::optional<LeaderboardName> ParseLeaderboardName(const std::string& name);
std::string LeaderboardNameText(const LeaderboardName& name);

// The unix second of the Monday 00:00 UTC that starts the week holding `unixSeconds`.
std::int64_t WeekStart(std::int64_t unixSeconds);

struct LeaderboardQuery {
  LeaderboardName board;
  std::int64_t weekStart = 0;  // for weekly boards
  std::int64_t caller = 0;     // whose own rank is looked up
  // `limit` entries from `offset` on, or (when `aroundCaller` and the caller is on the
  // board) `limit` entries with the caller in the middle (lower when it is near the top).
  bool aroundCaller = false;
  std::int64_t offset = 0;
  int limit = 10;
};

struct LeaderboardEntry {
  // 1 for the top; entries of one value share a rank (1, 2, 2, 4), listed by account id.
  std::int64_t rank = 0;
  std::int64_t accountId = 0;
  std::string nickname;
  std::int64_t value = 0;
};

struct LeaderboardPage {
  std::int64_t offset = 0;  // how many entries come before the first, on a numbered page
  std::vector<LeaderboardEntry> entries;
  bool more = false;  // whether entries follow this page
  std::optional<LeaderboardEntry> caller;  // absent when the caller is not on the board
};

}  // namespace hf::services
