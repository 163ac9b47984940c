/*
 * Builds events as JSON and hands them to an output stream and to listeners. Write() does both
 * steps at once; Prepare() only builds and leaves the log unchanged, while Commit() counts and
 * delivers, so the order of the Commit() calls is the order of the log.
 */
#include "sim/EventLog.h"

#include <cmath>
#include <ostream>

namespace hf::sim {
namespace {

// Frame times add up in binary; microseconds are all a reader needs, and rounding keeps
// 0.06 from showing as 0.06000000000000001.
double RoundToMicroseconds(double t) {
  return std::round(t * 1e6) / 1e6;
}

}  // namespace

Json MakeEvent(double t, std::string_view app, std::string_view nick, std::string_view type,
               const Json& fields) {
  Json e = Json::object();
  e["t"] = RoundToMicroseconds(t);
  e["app"] = std::string(app);
  if (!nick.empty()) e["nick"] = std::string(nick);
  e["type"] = std::string(type);
  if (fields.is_object()) {
    for (auto it = fields.begin(); it != fields.end(); ++it) e[it.key()] = it.value();
  }
  return e;
}

EventLog::~EventLog() {
  Flush();
}

bool EventLog::OpenFile(const std::filesystem::path& path, std::string& error) {
  file_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (!file_) {
    error = "cannot write the event log '" + path.string() + "'";
    return false;
  }
  // Set only once the file is open, so a failed open does not by itself make the log wanted().
  stream_ = &file_;
  return true;
}

int EventLog::AddListener(Listener listener) {
  // Ids count up from 1 and are not reused, so removing an old id cannot hit a newer listener.
  listeners_.emplace_back(nextListener_, std::move(listener));
  return nextListener_++;
}

void EventLog::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void EventLog::Write(double t, std::string_view app, std::string_view nick, std::string_view type,
                     const Json& fields) {
  if (!wanted()) return;
  Commit(Prepare(t, app, nick, type, fields));
}

EventLog::Prepared EventLog::Prepare(double t, std::string_view app, std::string_view nick,
                                     std::string_view type, const Json& fields) const {
  Prepared p;
  p.event = MakeEvent(t, app, nick, type, fields);
  // With listeners alone the text stays empty, which saves the dump.
  if (stream_) {
    // Invalid UTF-8 in a game string must not end the run: it is replaced, not thrown.
    p.line = p.event.dump(-1, ' ', false, Json::error_handler_t::replace);
    p.line += '\n';
  }
  return p;
}

void EventLog::Commit(Prepared&& p) {
  if (!wanted()) return;
  ++count_;
  if (stream_) *stream_ << p.line;
  // A listener must not add or remove listeners during this call, since the loop walks the live
  // vector.
  for (const auto& [id, listener] : listeners_) listener(p.event);
}

void EventLog::Flush() {
  if (stream_) stream_->flush();
}

}  // namespace hf::sim
