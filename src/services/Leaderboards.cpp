// Reading a leaderboard, the same on either store: the caller's value gives its rank
// (those ahead of it, counted on the board's index), the rank the page holding it, and
// the page's rows come in rank order from the same index.
#include <algorithm>

#include "services/BackendStore.h"
#include "services/MatchRecordsSql.h"

namespace hf::services {

bool BackendStore::ReadLeaderboard(const LeaderboardQuery& query, LeaderboardPage& out,
                                   std::string& error) {
  out = LeaderboardPage{};
  std::vector<std::vector<std::string>> rows;
  if (!QueryBoard(sql::CallerValue(query), rows, error)) return false;
  if (!rows.empty()) {
    LeaderboardEntry me;
    me.accountId = query.caller;
    me.value = std::stoll(rows[0][0]);
    me.nickname = rows[0][1];
    if (!QueryBoard(sql::EntriesAhead(query, me.accountId, me.value), rows, error) ||
        rows.empty()) {
      if (error.empty()) error = "the caller's rank could not be counted";
      return false;
    }
    me.rank = std::stoll(rows[0][0]) + 1;
    out.caller = me;
  }
  const std::int64_t limit = std::max(1, query.limit);
  out.offset = std::max<std::int64_t>(0, query.offset);
  if (query.aroundCaller && out.caller) {
    out.offset = (out.caller->rank - 1) / limit * limit;
  }
  // One more than asked for tells whether another page follows.
  if (!QueryBoard(sql::Entries(query, out.offset, limit + 1), rows, error)) return false;
  out.more = static_cast<std::int64_t>(rows.size()) > limit;
  if (out.more) rows.pop_back();
  for (const auto& row : rows) {
    LeaderboardEntry e;
    e.rank = out.offset + static_cast<std::int64_t>(out.entries.size()) + 1;
    e.accountId = std::stoll(row[0]);
    e.nickname = row[1];
    e.value = std::stoll(row[2]);
    out.entries.push_back(std::move(e));
  }
  return true;
}

}  // namespace hf::services
