// The SQL of match results, statistics and leaderboards, shared by the SQLite and the
// PostgreSQL store. Parameters are written ?1, ?2, ...; the PostgreSQL store turns them
// into $1, $2, ... Column and table names come only from the fixed names here, never
// from a request.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "services/MatchRecords.h"

namespace hf::services::sql {

// Schema version 2 in either dialect: `integer` and `real` are the column types.
std::string MatchTables(const char* integer, const char* real);

// ?1 match id, ?2 map, ?3 mode, ?4 ended at, ?5 stored at; a row back when it is new.
extern const char* const kInsertMatch;
// ?1 account id; a row back when it exists.
extern const char* const kAccountExists;
// ?1 match id, ?2 account, ?3 ended at, ?4 nickname, ?5 kills, ?6 deaths,
// ?7 infections, ?8 human seconds, ?9 zombie seconds, ?10 rounds won.
extern const char* const kInsertMatchPlayer;
// ?1 account, ?2 nickname, ?3 kills, ?4 deaths, ?5 infections, ?6 human seconds,
// ?7 zombie seconds, ?8 rounds won -> the totals after: matches, kills, infections,
// rounds won.
extern const char* const kAddToTotals;
// ?1 week start, ?2 account, ?3 kills, ?4 infections, ?5 rounds won -> the week's
// totals after, as above.
extern const char* const kAddToWeek;
// ?1 board (the LeaderboardStat), ?2 week start (0 all-time), ?3 value, ?4 players to add
// (or, less than 0, to take away).
extern const char* const kMoveBoardValue;

// How many entries leave (-) or reach (+) each (board, week, value) as a result is
// stored, in the order they are written: rows are always locked in one order, so
// results stored at once never wait on each other in a cycle.
using BoardMoves = std::map<std::tuple<int, std::int64_t, std::int64_t>, std::int64_t>;
// The moves of one player's line, from its all-time (`weekly` false) or weekly totals
// `after` the line was added (matches, kills, infections, rounds won).
void AddBoardMoves(std::int64_t weekStart, bool weekly, const std::int64_t after[4],
                   const PlayerMatchLine& line, BoardMoves& moves);

// ?1 account -> nickname, matches, kills, deaths, infections, human seconds, zombie
// seconds, rounds won.
extern const char* const kPlayerTotals;
// ?1 account, ?2 limit -> match id, map, mode, ended at, nickname, kills, deaths,
// infections, human seconds, zombie seconds, rounds won; newest first.
extern const char* const kRecentMatches;

// A leaderboard statement and its integer parameters, in order.
struct BoardStatement {
  std::string text;
  std::vector<std::int64_t> params;
};
// The caller's value and nickname on the board: one row, or none when the caller is not
// on it.
BoardStatement CallerValue(const LeaderboardQuery& q);
// The board's values above `value` and how many entries hold each -> value, players.
BoardStatement ValuesAbove(const LeaderboardQuery& q, std::int64_t value);
// `count` entries from `offset` on -> account, nickname, value.
BoardStatement Entries(const LeaderboardQuery& q, std::int64_t offset, std::int64_t count);

// Up to `count` entries next to the entry (`value`, `account`), nearest first: those
// ranked above it (`ahead`) or itself and those below; among its ties (`ties`: same
// value) or among other values only -> account, nickname, value.
BoardStatement Neighbours(const LeaderboardQuery& q, bool ahead, bool ties, std::int64_t value,
                          std::int64_t account, std::int64_t count);

// The statement with ?N written $N.
std::string ToDollarParams(std::string text);

}  // namespace hf::services::sql
