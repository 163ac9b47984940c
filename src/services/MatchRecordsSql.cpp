/*
 * Builds the SQL for storing matches and ranking players, and runs none of it. Fixed statements
 * cover the writes and plain reads; leaderboard reads vary by stat and by week, so a builder
 * assembles them and keeps parameter numbers and values in step. On a write, the totals statements
 * return their new sums, which AddBoardMoves turns into changes to board_values. Pages are read
 * from the totals tables but ranks from board_values, so the two must change together.
 */
#include "services/MatchRecordsSql.h"

#include <algorithm>

namespace hf::services::sql {
namespace {

// The name is spliced into the SQL, since an identifier cannot be a bound parameter; only these
// literals get there.
const char* Column(LeaderboardStat stat) {
  switch (stat) {
    case LeaderboardStat::Kills:
      return "kills";
    case LeaderboardStat::Infections:
      return "infections";
    case LeaderboardStat::Wins:
      return "rounds_won";
  }
  return "kills";
}

// Builds a statement left to right, numbering the parameters as they are added.
class Builder {
 public:
  Builder& Text(const std::string& text) {
    s_.text += text;
    return *this;
  }
  Builder& Param(std::int64_t value) {
    // Pushing before counting makes the first parameter ?1, and call order becomes binding order.
    s_.params.push_back(value);
    s_.text += "?" + std::to_string(s_.params.size());
    return *this;
  }
  // The rows of the board: all-time totals, or one week's; a condition follows.
  Builder& BoardRows(const LeaderboardQuery& q) {
    // Both forms end open, in WHERE or AND, so a condition must follow. The weekly form also uses
    // up a number: the page size in Entries is ?1 all-time but ?2 weekly.
    if (!q.board.weekly) return Text("player_totals WHERE ");
    return Text("weekly_totals WHERE week_start = ").Param(q.weekStart).Text(" AND ");
  }
  BoardStatement Done() { return std::move(s_); }

 private:
  BoardStatement s_;
};

}  // namespace

// Parents are created before the tables that reference them; accounts is referenced but not
// created here. Nothing says IF NOT EXISTS, so a second run on the same database fails.
// match_players repeats ended_at so that one index finds an account's matches in time order.
std::string MatchTables(const char* integer, const char* real) {
  const std::string i = integer, r = real;
  std::string text =
      "CREATE TABLE matches ("
      "  match_id TEXT PRIMARY KEY,"
      "  map TEXT NOT NULL,"
      "  mode TEXT NOT NULL,"
      "  ended_at " + i + " NOT NULL,"
      "  stored_at " + i + " NOT NULL);"
      "CREATE TABLE match_players ("
      "  match_id TEXT NOT NULL REFERENCES matches(match_id),"
      "  account_id " + i + " NOT NULL REFERENCES accounts(id),"
      "  ended_at " + i + " NOT NULL,"
      "  nickname TEXT NOT NULL,"
      "  kills " + i + " NOT NULL,"
      "  deaths " + i + " NOT NULL,"
      "  infections " + i + " NOT NULL,"
      "  human_seconds " + r + " NOT NULL,"
      "  zombie_seconds " + r + " NOT NULL,"
      "  rounds_won " + i + " NOT NULL,"
      "  PRIMARY KEY (match_id, account_id));"
      "CREATE INDEX match_players_by_account ON match_players (account_id, ended_at DESC);"
      "CREATE TABLE player_totals ("
      "  account_id " + i + " PRIMARY KEY REFERENCES accounts(id),"
      "  nickname TEXT NOT NULL,"
      "  matches " + i + " NOT NULL,"
      "  kills " + i + " NOT NULL,"
      "  deaths " + i + " NOT NULL,"
      "  infections " + i + " NOT NULL,"
      "  human_seconds " + r + " NOT NULL,"
      "  zombie_seconds " + r + " NOT NULL,"
      "  rounds_won " + i + " NOT NULL);"
      "CREATE TABLE weekly_totals ("
      "  week_start " + i + " NOT NULL,"
      "  account_id " + i + " NOT NULL REFERENCES accounts(id),"
      "  matches " + i + " NOT NULL,"
      "  kills " + i + " NOT NULL,"
      "  infections " + i + " NOT NULL,"
      "  rounds_won " + i + " NOT NULL,"
      "  PRIMARY KEY (week_start, account_id));"
      // How many entries of each board (0 kills, 1 infections, 2 rounds won; week 0 for
      // all-time) hold each value: a rank is a sum over the values above it.
      "CREATE TABLE board_values ("
      "  board " + i + " NOT NULL,"
      "  week_start " + i + " NOT NULL,"
      "  value " + i + " NOT NULL,"
      "  players " + i + " NOT NULL,"
      "  PRIMARY KEY (board, week_start, value));";
  // Each board reads its rows in rank order, and outwards from the caller, in an index
  // of its own.
  for (const char* column : {"kills", "infections", "rounds_won"}) {
    const std::string c = column;
    // The key order is the ranking itself: highest value first, equal values by ascending account
    // id. Entries and Neighbours sort by this same pair, forwards or backwards, so a change here
    // must be made there too.
    text += "CREATE INDEX player_totals_by_" + c + " ON player_totals (" + c +
            " DESC, account_id);";
    text += "CREATE INDEX weekly_totals_by_" + c + " ON weekly_totals (week_start, " + c +
            " DESC, account_id);";
  }
  return text;
}

// A conflict returns no row, which is how a repeated match id shows. The match_players rows
// reference this one, so it goes in first.
const char* const kInsertMatch =
    "INSERT INTO matches (match_id, map, mode, ended_at, stored_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (match_id) DO NOTHING RETURNING match_id";
const char* const kAccountExists = "SELECT 1 FROM accounts WHERE id = ?1";
const char* const kInsertMatchPlayer =
    "INSERT INTO match_players (match_id, account_id, ended_at, nickname, kills, deaths, "
    "infections, human_seconds, zombie_seconds, rounds_won) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// `excluded` is the row that was offered: a first match inserts it with matches 1, a later one
// adds it on. The nickname follows the last result stored, even if that match ended earlier than
// others.
const char* const kAddToTotals =
    "INSERT INTO player_totals (account_id, nickname, matches, kills, deaths, infections, "
    "human_seconds, zombie_seconds, rounds_won) VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?8) "
    "ON CONFLICT (account_id) DO UPDATE SET nickname = excluded.nickname, "
    "matches = player_totals.matches + 1, kills = player_totals.kills + excluded.kills, "
    "deaths = player_totals.deaths + excluded.deaths, "
    "infections = player_totals.infections + excluded.infections, "
    "human_seconds = player_totals.human_seconds + excluded.human_seconds, "
    "zombie_seconds = player_totals.zombie_seconds + excluded.zombie_seconds, "
    "rounds_won = player_totals.rounds_won + excluded.rounds_won "
    "RETURNING matches, kills, infections, rounds_won";
// Holds no nickname; weekly reads take it from player_totals by an inner join, so an account needs
// a row there to be listed.
const char* const kAddToWeek =
    "INSERT INTO weekly_totals (week_start, account_id, matches, kills, infections, rounds_won) "
    "VALUES (?1, ?2, 1, ?3, ?4, ?5) ON CONFLICT (week_start, account_id) DO UPDATE SET "
    "matches = weekly_totals.matches + 1, kills = weekly_totals.kills + excluded.kills, "
    "infections = weekly_totals.infections + excluded.infections, "
    "rounds_won = weekly_totals.rounds_won + excluded.rounds_won "
    "RETURNING matches, kills, infections, rounds_won";
// The count is signed, so one statement serves arrivals and departures. A count that falls to 0
// keeps its row, which ValuesAbove filters out.
const char* const kMoveBoardValue =
    "INSERT INTO board_values (board, week_start, value, players) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (board, week_start, value) DO UPDATE SET "
    "players = board_values.players + excluded.players";

const char* const kPlayerTotals =
    "SELECT nickname, matches, kills, deaths, infections, human_seconds, zombie_seconds, "
    "rounds_won FROM player_totals WHERE account_id = ?1";
const char* const kRecentMatches =
    "SELECT m.match_id, m.map, m.mode, mp.ended_at, mp.nickname, mp.kills, mp.deaths, "
    "mp.infections, mp.human_seconds, mp.zombie_seconds, mp.rounds_won "
    "FROM match_players mp JOIN matches m ON m.match_id = mp.match_id "
    "WHERE mp.account_id = ?1 ORDER BY mp.ended_at DESC, mp.match_id DESC LIMIT ?2";

BoardStatement CallerValue(const LeaderboardQuery& q) {
  const std::string c = Column(q.board.stat);
  Builder b;
  if (q.board.weekly) {
    b.Text("SELECT w." + c +
           ", p.nickname FROM weekly_totals w JOIN player_totals p ON p.account_id = "
           "w.account_id WHERE w.week_start = ")
        .Param(q.weekStart)
        .Text(" AND w.account_id = ");
  } else {
    b.Text("SELECT " + c + ", nickname FROM player_totals WHERE account_id = ");
  }
  return b.Param(q.caller).Done();
}

BoardStatement Entries(const LeaderboardQuery& q, std::int64_t offset, std::int64_t count) {
  const std::string c = Column(q.board.stat);
  // The rows skipped are walked in the board's index alone; only the page's own rows
  // are joined to their nicknames.
  Builder b;
  // The inner query picks the page and the outer one adds names. The order is written twice
  // because a join need not keep its input's order.
  b.Text("SELECT t.account_id, p.nickname, t." + c + " FROM (SELECT account_id, " + c +
         " FROM ")
      .BoardRows(q);
  b.Text("1 = 1 ORDER BY " + c + " DESC, account_id LIMIT ").Param(count).Text(" OFFSET ");
  b.Param(offset).Text(") t JOIN player_totals p ON p.account_id = t.account_id ORDER BY t." +
                       c + " DESC, t.account_id");
  return b.Done();
}

// Summing the counts and adding 1 gives the shared rank: with 9 held by one player and 7 by two, a
// value of 5 ranks 1 + 2 + 1 = 4.
BoardStatement ValuesAbove(const LeaderboardQuery& q, std::int64_t value) {
  Builder b;
  b.Text("SELECT value, players FROM board_values WHERE board = ")
      .Param(static_cast<std::int64_t>(q.board.stat));
  b.Text(" AND week_start = ").Param(q.board.weekly ? q.weekStart : 0).Text(" AND value > ");
  return b.Param(value).Text(" AND players <> 0").Done();
}

// Boards are numbered as LeaderboardStat counts them, which ValuesAbove reads by.
static_assert(static_cast<int>(LeaderboardStat::Kills) == 0 &&
              static_cast<int>(LeaderboardStat::Infections) == 1 &&
              static_cast<int>(LeaderboardStat::Wins) == 2);

// Works back from the new total to the one held before: kills that went from 7 to 12 give -1 at 7
// and +1 at 12. Moves of several players add up under one key, so one leaving 12 as another
// reaches it comes to 0.
void AddBoardMoves(std::int64_t weekStart, bool weekly, const std::int64_t after[4],
                   const PlayerMatchLine& line, BoardMoves& moves) {
  const std::int64_t added[3] = {line.kills, line.infections, line.roundsWon};
  const bool joined = after[0] == 1;  // its first match on this board
  for (int stat = 0; stat < 3; ++stat) {
    // An unchanged value would only cancel itself out, but a newcomer counts even at 0, since it
    // now has a row on the board.
    if (!joined && added[stat] == 0) continue;
    const std::int64_t week = weekly ? weekStart : 0;
    if (!joined) moves[{stat, week, after[stat + 1] - added[stat]}] -= 1;
    moves[{stat, week, after[stat + 1]}] += 1;
  }
}

// Each call reads one index range. Take the board 9 (account 3), 7 (1), 7 (4), 5 (2) and the entry
// 7 (4): ahead among ties finds account 1, ahead among other values 3, below among ties 4 itself,
// below among other values 2.
BoardStatement Neighbours(const LeaderboardQuery& q, bool ahead, bool ties, std::int64_t value,
                          std::int64_t account, std::int64_t count) {
  const std::string c = Column(q.board.stat);
  // Nearest first: walking the board's index up from the entry, or down from it.
  auto order = [&](const std::string& t) {
    return ties ? t + "account_id " + (ahead ? "DESC" : "ASC")
                : t + c + (ahead ? " ASC, " : " DESC, ") + t + "account_id " +
                      (ahead ? "DESC" : "ASC");
  };
  Builder b;
  b.Text("SELECT t.account_id, p.nickname, t." + c + " FROM (SELECT account_id, " + c +
         " FROM ")
      .BoardRows(q);
  if (ties) {
    // `>=` keeps the entry itself in the lower side and `<` leaves it out of the upper, so the
    // sides never overlap.
    b.Text(c + " = ").Param(value).Text(ahead ? " AND account_id < " : " AND account_id >= ");
    b.Param(account);
  } else {
    b.Text(c + (ahead ? " > " : " < ")).Param(value);
  }
  b.Text(" ORDER BY " + order("") + " LIMIT ").Param(count);
  return b.Text(") t JOIN player_totals p ON p.account_id = t.account_id ORDER BY " + order("t."))
      .Done();
}

std::string ToDollarParams(std::string text) {
  // Replaces every question mark, so no statement passed here may hold one in a literal. The
  // numbers stay: ?10 becomes $10.
  std::replace(text.begin(), text.end(), '?', '$');
  return text;
}

}  // namespace hf::services::sql
