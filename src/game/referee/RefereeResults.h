// Sends what the referees saw to the backend: each complete map's scoreboard becomes a
// match result for the accounts that played it, posted by a ResultPoster (its own
// thread, retries, signed with the key this node shares with the backend). Players
// without an account are left out; a board with none is not posted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/referee/RefereeScoreboard.h"
#include "services/MatchResult.h"
#include "services/ResultPoster.h"

namespace hf {

struct RefereeSettings;

// A board as the backend's results: `matchId` names the map played; the players with an
// account, seconds to a tenth. When one body of all of them would be larger than
// `maxBodyBytes` (the backend refuses those), the players are shared among as few
// results as fit, named `matchId` + "-1", "-2", ...: each account is still in one.
std::vector<services::PostedMatchResult> ResultsOfBoard(const MatchScoreboard& board,
                                                        const std::string& matchId,
                                                        std::int64_t endedAt,
                                                        std::size_t maxBodyBytes);

// The id of a map played on `node` in `room`, started at unix second `startedAt`, the
// `sequence`-th map this node reported: readable when short enough, else a digest of
// the same parts (the backend takes at most 64 characters, and room names are free).
std::string MatchIdOf(const std::string& node, const std::string& room, std::int64_t startedAt,
                      std::uint64_t sequence);

class RefereeResults {
 public:
  using LogLine = std::function<void(bool error, const std::string& line)>;
  // `node` names this server in match ids; `wallClock` gives unix seconds; `log` is
  // called on the poster's thread with each outcome.
  RefereeResults(services::ResultPosterSettings poster, std::string node,
                 std::function<std::int64_t()> wallClock, LogLine log);

  // Chains posting into the referees' scoreboard call.
  void Install(RefereeSettings& settings);
  // Queues the results of one board (the scoreboard call, on the server's thread).
  void Report(const MatchScoreboard& board);
  // Waits until every queued result has its outcome.
  void Flush() { poster_.Flush(); }
  // The outcomes so far, in the order they came.
  std::vector<services::PostReport> reports() const;

 private:
  std::string node_;
  std::function<std::int64_t()> wallClock_;
  LogLine log_;
  std::uint64_t sequence_ = 0;
  mutable std::mutex mutex_;
  std::vector<services::PostReport> reports_;
  services::ResultPoster poster_;  // last: its thread goes before what it reports to
};

}  // namespace hf
