// What a room's referee reports about one map played to its end: who played it (by
// account) and what each did. Plain data; the poster sends it to the backend.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hf::services {

struct MatchPlayerResult {
  std::string account;  // the account id the player's room ticket named
  std::string nickname;
  int kills = 0;
  int deaths = 0;
  int infections = 0;  // humans this player infected
  double humanSeconds = 0;
  double zombieSeconds = 0;
  int roundsWon = 0;
};

// As a room server sends it (the backend reads it into its own MatchResult).
struct PostedMatchResult {
  // Unique per match, the same on every retry: the node, the room and when the map
  // started, so the backend stores a result posted twice once.
  std::string matchId;
  std::string map;
  std::string mode;
  std::int64_t endedAt = 0;  // unix seconds
  std::vector<MatchPlayerResult> players;
};

// The body posted to the backend: {"matchId", "map", "mode", "endedAt", "players": [{
// "account", "nickname", "kills", "deaths", "infections", "humanSeconds",
// "zombieSeconds", "roundsWon"}]}.
std::string MatchResultJson(const PostedMatchResult& result);

}  // namespace hf::services
