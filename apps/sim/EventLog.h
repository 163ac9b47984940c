// The run's event log: one JSON object a line (JSON Lines), one observable event each.
// Every line starts with "t" (simulated seconds), "app" (the App's label, or "server"),
// "nick" (the App's current nickname, left out while it has none) and "type"; the
// type's own fields follow in a fixed order, so the same run gives the same bytes.
//
//   type      fields
//   log       level (log, warning, error), text
//   scene     name
//   prop      scope (room, player), player (player scope), key, value
//   rpc_send  method, target (all, others, master or a nickname), view, args
//   rpc_recv  method, view, args, sender
//   chat      text
//   killfeed  killer, killed
//   hud       widget, text
//   sound     clip, source
//   referee   player, kind, figures (object of named numbers), text: a violation a
//             referee counted against a player
//   scoreboard room, map, mode, complete, players (nick, account, kills, deaths,
//             infections, human_s, zombie_s, rounds_won): a referee's at a map's end
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ValueJson.h"

namespace hf::sim {

// One event: the common fields, then `fields` (an object) in its order.
Json MakeEvent(double t, std::string_view app, std::string_view nick, std::string_view type,
               const Json& fields);

class EventLog {
 public:
  using Listener = std::function<void(const Json& event)>;

  EventLog() = default;
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Writes the lines to `path` (replaced). False with `error` set when it cannot.
  bool OpenFile(const std::filesystem::path& path, std::string& error);
  // Writes the lines to `out`, which must outlive the log.
  void WriteTo(std::ostream& out) { stream_ = &out; }
  int AddListener(Listener listener);
  void RemoveListener(int id);

  // Whether anything reads the events; when not, callers may skip building them.
  bool wanted() const { return stream_ != nullptr || !listeners_.empty(); }
  void Write(double t, std::string_view app, std::string_view nick, std::string_view type,
             const Json& fields);

  // A line built ahead of its turn, so that Apps stepped on several threads can each
  // build theirs at once and the lines still reach the log in one order, by Commit().
  struct Prepared {
    Json event;
    std::string line;  // the text written, when the log writes to a stream
  };
  // Safe to call from several threads while nobody adds listeners or streams.
  Prepared Prepare(double t, std::string_view app, std::string_view nick, std::string_view type,
                   const Json& fields) const;
  void Commit(Prepared&& prepared);
  std::size_t count() const { return count_; }
  // False once a write to the file failed.
  bool good() const { return !stream_ || stream_->good(); }
  void Flush();

 private:
  std::ofstream file_;
  std::ostream* stream_ = nullptr;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
  std::size_t count_ = 0;
};

}  // namespace hf::sim
