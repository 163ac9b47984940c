/*
 * Routes admitted lines to the kept history, the listeners and, with echo on, spdlog. Warnings and
 * errors first release flood summaries that are due and then ask the guard for admission, while
 * plain lines go straight through. Summaries enter by the same last step but skip the guard, so
 * they are never counted as floods themselves.
 */
#include "engine/core/Log.h"

#include <spdlog/spdlog.h>

#include <chrono>

namespace hf::engine {

const char* ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Log: return "log";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "log";
}

double Log::Now() const {
  if (nowS_) return nowS_();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Log::Flush() {
  FlushAt(Now());
}

void Log::FlushAt(double nowS) {
  for (auto& s : floodGuard_.Due(nowS)) Append(static_cast<LogLevel>(s.level), std::move(s.text));
}

void Log::Write(LogLevel level, std::string text) {
  if (level != LogLevel::Log) {
    double now = Now();
    FlushAt(now);
    // A refused line leaves nothing here beyond the guard's count: it is not kept, echoed or
    // passed to listeners.
    if (!floodGuard_.Admit(static_cast<int>(level), text, now)) return;
  }
  Append(level, std::move(text));
}

void Log::Append(LogLevel level, std::string text) {
  if (echo_) {
    auto lvl = level == LogLevel::Error     ? spdlog::level::err
               : level == LogLevel::Warning ? spdlog::level::warn
                                            : spdlog::level::info;
    spdlog::log(lvl, "[{}] {}", label_, text);
  }
  lines_.push_back({level, std::move(text)});
  if (lines_.size() > kKeptLines) lines_.pop_front();
  const LogLine& line = lines_.back();
  // Listeners may add or remove listeners; walk a copy.
  auto listeners = listeners_;
  // A listener removed during this walk still receives the line; one added during it does not.
  for (auto& [id, fn] : listeners) fn(line);
}

bool Log::Contains(LogLevel level, std::string_view text) const {
  for (auto& l : lines_) {
    if (l.level == level && l.text == text) return true;
  }
  return false;
}

std::size_t Log::Count(LogLevel level, std::string_view fragment) const {
  std::size_t n = 0;
  for (auto& l : lines_) {
    if (l.level == level && l.text.find(fragment) != std::string::npos) ++n;
  }
  return n;
}

int Log::AddListener(Listener listener) {
  int id = nextListener_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void Log::RemoveListener(int id) {
  std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
}

}  // namespace hf::engine
