// The per-App log with three levels. Every line is kept (up to a bound) so tests can
// assert exact text, handed to listeners (the event log) and forwarded to spdlog.
// Warnings and errors pass a LogFloodGuard first: a kind repeated past a few lines in
// its window is counted and summarised in one line instead of written again.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/LogFloodGuard.h"

namespace hf::engine {

enum class LogLevel { Log, Warning, Error };
const char* ToString(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Listener = std::function<void(const LogLine&)>;
  static constexpr std::size_t kKeptLines = 20000;

  explicit Log(std::string label) : label_(std::move(label)) {}

  void Write(LogLevel level, std::string text);
  void Info(std::string text) { Write(LogLevel::Log, std::move(text)); }
  void Warning(std::string text) { Write(LogLevel::Warning, std::move(text)); }
  void Error(std::string text) { Write(LogLevel::Error, std::move(text)); }

  const std::deque<LogLine>& lines() const { return lines_; }
  bool Contains(LogLevel level, std::string_view text) const;
  // Lines of the level whose text contains `fragment`.
  std::size_t Count(LogLevel level, std::string_view fragment = {}) const;
  // Forgets the lines and what the flood guard has counted.
  void Clear() {
    lines_.clear();
    floodGuard_ = LogFloodGuard(floodGuard_.settings());
  }

  int AddListener(Listener listener);
  void RemoveListener(int id);
  // Whether lines also go to spdlog (on by default).
  void SetEcho(bool echo) { echo_ = echo; }
  const std::string& label() const { return label_; }
  void SetLabel(std::string label) { label_ = std::move(label); }
  // The time, in seconds, the flood guard's windows run on (the App's unscaled time);
  // without one, the steady clock.
  void SetClock(std::function<double()> nowS) { nowS_ = std::move(nowS); }
  // Writes the summaries of floods whose window has ended (the App calls it each frame).
  void Flush();

 private:
  void Append(LogLevel level, std::string text);
  void FlushAt(double nowS);
  double Now() const;

  std::string label_;
  std::deque<LogLine> lines_;
  LogFloodGuard floodGuard_;
  std::function<double()> nowS_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
  bool echo_ = true;
};

}  // namespace hf::engine
