/*
 * Turns the scoreboard of a completed match into results posted to the backend, covering only
 * players with an account. Install hooks Report into the referee's scoreboard callback. Report
 * names the match with MatchIdOf, has ResultsOfBoard cut the board into bodies of limited size and
 * hands each to the poster. Each outcome comes back through a callback that stores it under the
 * mutex for reports() and logs it.
 */
#include "game/referee/RefereeResults.h"

#include <cmath>
#include <utility>

#include "game/referee/Referee.h"
#include "services/BackendProtocol.h"
#include "services/Sha256.h"

namespace hf {
namespace {

// Room for the "-N" of a board shared among several results.
constexpr std::size_t kMaxMatchIdBase = services::protocol::kMaxMatchIdLength - 8;

// Rounds to one decimal, halves away from zero: 2.25 becomes 22.5, then 23, then 2.3.
double Tenths(double seconds) {
  return std::round(seconds * 10) / 10;
}

}  // namespace

std::vector<services::PostedMatchResult> ResultsOfBoard(const MatchScoreboard& board,
                                                        const std::string& matchId,
                                                        std::int64_t endedAt,
                                                        std::size_t maxBodyBytes) {
  services::PostedMatchResult all;
  all.matchId = matchId;
  all.map = board.map;
  all.mode = board.mode;
  all.endedAt = endedAt;
  for (const ScoreboardLine& line : board.players) {
    if (line.accountId.empty()) continue;
    all.players.push_back({.account = line.accountId,
                           .nickname = line.nickname,
                           .kills = line.kills,
                           .deaths = line.deaths,
                           .infections = line.infections,
                           .humanSeconds = Tenths(line.humanSeconds),
                           .zombieSeconds = Tenths(line.zombieSeconds),
                           .roundsWon = line.roundsWon});
  }
  if (all.players.empty()) return {};
  // A board that fits in one body keeps its match id without a suffix.
  if (services::MatchResultJson(all).size() <= maxBodyBytes) return {std::move(all)};
  // Filled in order, a part takes players until the next would not fit.
  std::vector<services::PostedMatchResult> parts;
  for (services::MatchPlayerResult& p : all.players) {
    if (!parts.empty()) {
      // Added as a copy and measured by serializing the whole part; when it is too big the copy is
      // taken out again and p is still intact to open the next part.
      parts.back().players.push_back(p);
      if (services::MatchResultJson(parts.back()).size() <= maxBodyBytes) continue;
      parts.back().players.pop_back();
    }
    // Copying the whole result carries over map, mode and end time; its player list is replaced at
    // once.
    services::PostedMatchResult& part = parts.emplace_back(all);
    part.players = {std::move(p)};
  }
  // With three players of whom two fit together, id X gives X-1 with two players and X-2 with one.
  for (std::size_t i = 0; i < parts.size(); ++i)
    parts[i].matchId = matchId + "-" + std::to_string(i + 1);
  return parts;
}

std::string MatchIdOf(const std::string& node, const std::string& room, std::int64_t startedAt,
                      std::uint64_t sequence) {
  const std::string id =
      node + "/" + room + "/" + std::to_string(startedAt) + "/" + std::to_string(sequence);
  // A longer id is replaced by the start of its hash, so the same inputs still give the same id
  // and a suffix still fits.
  if (id.size() <= kMaxMatchIdBase) return id;
  return services::Sha256Hex(id).substr(0, kMaxMatchIdBase);
}

RefereeResults::RefereeResults(services::ResultPosterSettings poster, std::string node,
                               std::function<std::int64_t()> wallClock, LogLine log)
    : node_(std::move(node)),
      wallClock_(std::move(wallClock)),
      log_(std::move(log)),
      poster_(std::move(poster)) {}

void RefereeResults::Install(RefereeSettings& settings) {
  // The callback set earlier is kept and runs first, for incomplete boards too. The new one holds
  // this object's address, so the object must outlive its use.
  settings.scoreboard = [this,
                         before = std::move(settings.scoreboard)](const MatchScoreboard& board) {
    if (before) before(board);
    Report(board);
  };
}

void RefereeResults::Report(const MatchScoreboard& board) {
  if (!board.complete) return;
  const std::int64_t endedAt = wallClock_();
  // An end at 1000 after 90.6 seconds gives a start of 909.
  const std::int64_t startedAt = endedAt - static_cast<std::int64_t>(std::llround(board.seconds));
  // The sequence number keeps apart two boards of one room with the same start second.
  const std::string matchId = MatchIdOf(node_, board.room, startedAt, ++sequence_);
  std::vector<services::PostedMatchResult> results =
      ResultsOfBoard(board, matchId, endedAt, services::protocol::kMaxBodyBytes);
  if (results.empty() && log_)
    log_(false, "results: " + matchId + " had no player with an account; not posted");
  for (services::PostedMatchResult& result : results) {
    // Counted now because the result is moved away in the next statement.
    const std::size_t players = result.players.size();
    poster_.Post(std::move(result), [this, players](const services::PostReport& report) {
      {
        // Held only for the append, so the log function runs unlocked and may call reports()
        // itself.
        std::lock_guard lock(mutex_);
        reports_.push_back(report);
      }
      if (!log_) return;
      const bool failed = report.outcome == services::PostOutcome::Refused ||
                          report.outcome == services::PostOutcome::GaveUp;
      log_(failed, "results: " + report.matchId + " (" + std::to_string(players) +
                       " players): " + services::PostOutcomeName(report.outcome) + " after " +
                       std::to_string(report.attempts) +
                       (report.attempts == 1 ? " attempt" : " attempts") +
                       (report.detail.empty() ? "" : "; " + report.detail));
    });
  }
}

std::vector<services::PostReport> RefereeResults::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

}  // namespace hf
