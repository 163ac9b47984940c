/*
 * Gives each refereed match its own event log by hooking into the referees' created and ending
 * calls. Start opens a file and attaches a recorder to the App, the pair is kept in matches_ under
 * the App's address, and End detaches the recorder and closes the file. A match whose file cannot
 * be opened is reported and goes on without a record.
 */
#include "sim/MatchLogs.h"

#include <ctime>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "game/referee/Referee.h"
#include "game/referee/RefereeRole.h"
#include "net/transport/TimeSource.h"
#include "sim/AppRecorder.h"
#include "sim/EventLog.h"

namespace hf::sim {

// The recorder writes into `log`, so it is declared after it and destroyed before it. The pair
// lives on the heap, which keeps the log's address fixed when its pointer moves into the map.
struct MatchLogs::Match {
  EventLog log;
  std::unique_ptr<AppRecorder> recorder;
};

MatchLogs::MatchLogs(std::filesystem::path folder, const net::TimeSource& time, LogLine log,
                     std::function<std::int64_t()> wallClock)
    : folder_(std::move(folder)), time_(time), log_(std::move(log)), wallClock_(std::move(wallClock)) {}

MatchLogs::~MatchLogs() {
  // Recorders go before their logs, and both before the Apps they record.
  for (auto& [app, match] : matches_) match->recorder.reset();
}

std::string MatchLogs::FilePart(const std::string& room) {
  std::string out;
  for (char c : room) {
    if (out.size() == 40) break;
    // Works on bytes, so a letter that takes two bytes in UTF-8 becomes two underscores; "My
    // room!" becomes "My_room_".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    out += plain ? c : '_';
  }
  return out.empty() ? "room" : out;
}

void MatchLogs::Install(RefereeSettings& settings) {
  // The calls already set are kept and wrapped: they run before the recorder is attached and after
  // it is gone. The new calls hold `this`, so this object must outlive their use.
  auto created = std::move(settings.created);
  auto ending = std::move(settings.ending);
  settings.created = [this, created](engine::App& app, net::RoomClient& client) {
    if (created) created(app, client);
    Start(app, client);
  };
  settings.ending = [this, ending](engine::App& app) {
    End(app);
    if (ending) ending(app);
  };
}

void MatchLogs::Start(engine::App& app, net::RoomClient& client) {
  const RefereeRole* role = app.services().Get<RefereeRole>();
  const std::string room = role ? role->room : "";
  const std::time_t now = static_cast<std::time_t>(wallClock_());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  std::filesystem::path path;
  // A file left by another run of the server at the same second is not overwritten.
  do {
    // Each try takes a new number, so when the name with 0001 exists the next one tried has 0002.
    path = folder_ / fmt::format("{}-{:04}-{}.jsonl", stamp, ++sequence_, FilePart(room));
  } while (std::filesystem::exists(path));
  auto match = std::make_unique<Match>();
  std::string error;
  if (!match->log.OpenFile(path, error)) {
    log_(true, "room '" + room + "': no match log: " + error);
    return;
  }
  // Time is counted from here: 2,500,000 microseconds later the recorder reads 2.5.
  const std::int64_t startUs = time_.NowUs();
  const net::TimeSource& time = time_;
  match->recorder = std::make_unique<AppRecorder>(
      app, client, match->log, [&time, startUs] { return static_cast<double>(time.NowUs() - startUs) / 1e6; });
  log_(false, "room '" + room + "': match log " + path.string());
  files_.push_back(path);
  matches_[&app] = std::move(match);
}

void MatchLogs::End(engine::App& app) {
  auto it = matches_.find(&app);
  if (it == matches_.end()) return;
  // The recorder goes first so that nothing is written after the flush, and good() is asked last
  // because a buffered write may fail only when flushed.
  it->second->recorder.reset();
  it->second->log.Flush();
  if (!it->second->log.good()) log_(true, "a match log could not be written in full");
  matches_.erase(it);
}

}  // namespace hf::sim
