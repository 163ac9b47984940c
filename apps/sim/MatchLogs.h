// One event-log file per refereed match: a server given a folder writes there, for every
// room its referees run, the referee's record of the room in the simulator's format, so
// the match report reads any match the server hosted. The files are named by the time
// the match started, a sequence number and the room's name (only its letters, digits,
// '-' and '_'), so neither two matches nor a room's name can make a file land anywhere
// but in the folder, under a new name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hf {
struct RefereeSettings;
}
namespace hf::engine {
class App;
}
namespace hf::net {
class RoomClient;
class TimeSource;
}  // namespace hf::net

namespace hf::sim {

class AppRecorder;
class EventLog;

class MatchLogs {
 public:
  using LogLine = std::function<void(bool error, const std::string& line)>;
  // `folder` must exist; `time` is the server's clock (each log's "t" counts from its
  // match's start); `wallClock` names the files (seconds since the epoch).
  MatchLogs(std::filesystem::path folder, const net::TimeSource& time, LogLine log,
            std::function<std::int64_t()> wallClock);
  ~MatchLogs();
  MatchLogs(const MatchLogs&) = delete;
  MatchLogs& operator=(const MatchLogs&) = delete;

  // Chains recording into the referees' created/ending calls.
  void Install(RefereeSettings& settings);
  // The files written so far, in the order the matches started.
  const std::vector<std::filesystem::path>& files() const { return files_; }

  // What of a room's name may be in a file name: letters, digits, '-' and '_', the rest
  // as '_', at most 40 of them; "room" when nothing is left.
  static std::string FilePart(const std::string& room);

 private:
  struct Match;
  void Start(engine::App& app, net::RoomClient& client);
  void End(engine::App& app);

  std::filesystem::path folder_;
  const net::TimeSource& time_;
  LogLine log_;
  std::function<std::int64_t()> wallClock_;
  std::uint64_t sequence_ = 0;
  std::map<const engine::App*, std::unique_ptr<Match>> matches_;
  std::vector<std::filesystem::path> files_;
};

}  // namespace hf::sim
