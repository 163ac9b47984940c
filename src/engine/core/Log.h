// The per-App log with three levels. Every line is kept (up to a bound) so tests can
// assert exact text, handed to listeners (the event log) and forwarded to spdlog.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
  void Clear() { lines_.clear(); }

  int AddListener(Listener listener);
  void RemoveListener(int id);
  // Whether lines also go to spdlog (on by default).
  void SetEcho(bool echo) { echo_ = echo; }
  const std::string& label() const { return label_; }
  void SetLabel(std::string label) { label_ = std::move(label); }

 private:
  std::string label_;
  std::deque<LogLine> lines_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListener_ = 1;
  bool echo_ = true;
};

}  // namespace hf::engine
