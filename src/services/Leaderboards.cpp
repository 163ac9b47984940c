// Reading a leaderboard, the same on either store. Entries holding the same value share
// a rank, one more than the entries above that value; the board keeps how many entries
// hold each value, so a rank is a sum over the values above it and costs the same at
// any depth. The caller's neighbours are read outwards from its own place in the
// board's index; a page asked for by number skips its rows in the index.
#include <algorithm>

#include "services/BackendStore.h"
#include "services/MatchRecordsSql.h"

namespace hf::services {
namespace {

using Rows = std::vector<std::vector<std::string>>;

LeaderboardEntry EntryOf(const std::vector<std::string>& row) {
  LeaderboardEntry e;
  e.accountId = std::stoll(row[0]);
  e.nickname = row[1];
  e.value = std::stoll(row[2]);
  return e;
}

}  // namespace

bool BackendStore::ReadNeighbours(const LeaderboardQuery& query, const LeaderboardEntry& from,
                                  bool ahead, std::int64_t count,
                                  std::vector<LeaderboardEntry>& out, std::string& error) {
  out.clear();
  Rows rows;
  for (bool ties : {true, false}) {
    const std::int64_t wanted = count - static_cast<std::int64_t>(out.size());
    if (wanted <= 0) break;
    if (!QueryBoard(sql::Neighbours(query, ahead, ties, from.value, from.accountId, wanted), rows,
                    error))
      return false;
    for (const auto& row : rows) out.push_back(EntryOf(row));
  }
  return true;
}

bool BackendStore::ReadLeaderboard(const LeaderboardQuery& query, LeaderboardPage& out,
                                   std::string& error) {
  out = LeaderboardPage{};
  Rows rows;
  if (!QueryBoard(sql::CallerValue(query), rows, error)) return false;
  if (!rows.empty()) {
    LeaderboardEntry me;
    me.accountId = query.caller;
    me.value = std::stoll(rows[0][0]);
    me.nickname = rows[0][1];
    out.caller = me;
  }
  const std::int64_t limit = std::max(1, query.limit);
  out.offset = std::max<std::int64_t>(0, query.offset);
  // One more than asked for tells whether more entries follow.
  if (query.aroundCaller && out.caller) {
    std::vector<LeaderboardEntry> ahead, from;
    if (!ReadNeighbours(query, *out.caller, true, limit / 2, ahead, error) ||
        !ReadNeighbours(query, *out.caller, false,
                        limit - static_cast<std::int64_t>(ahead.size()) + 1, from, error))
      return false;
    out.entries.assign(ahead.rbegin(), ahead.rend());
    out.entries.insert(out.entries.end(), from.begin(), from.end());
  } else {
    if (!QueryBoard(sql::Entries(query, out.offset, limit + 1), rows, error)) return false;
    for (const auto& row : rows) out.entries.push_back(EntryOf(row));
  }
  out.more = static_cast<std::int64_t>(out.entries.size()) > limit;
  if (out.more) out.entries.pop_back();

  // The ranks, from how many entries hold each value above the lowest one shown.
  std::int64_t lowest = out.caller ? out.caller->value : 0;
  for (const LeaderboardEntry& e : out.entries) lowest = std::min(lowest, e.value);
  if (out.entries.empty() && !out.caller) return true;
  if (!QueryBoard(sql::ValuesAbove(query, lowest), rows, error)) return false;
  auto rankOf = [&rows](std::int64_t value) {
    std::int64_t above = 0;
    for (const auto& row : rows) {
      if (std::stoll(row[0]) > value) above += std::stoll(row[1]);
    }
    return above + 1;
  };
  if (out.caller) out.caller->rank = rankOf(out.caller->value);
  for (std::size_t i = 0; i < out.entries.size(); ++i) {
    LeaderboardEntry& e = out.entries[i];
    e.rank = i > 0 && out.entries[i - 1].value == e.value ? out.entries[i - 1].rank
                                                          : rankOf(e.value);
  }
  return true;
}

}  // namespace hf::services
