// Keeps a repeated warning or error from flooding a log: the first few lines of one
// kind in a window are written, the rest only counted, and when the window ends one
// line says how many there were ("… N more in the last M s: " and the first line).
// Lines are of one kind when they differ only in their digits, so that a message that
// names a peer, an id or a frame number still counts as one. Time is the caller's, in
// seconds, so a simulated app's log stays deterministic.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hf::engine {

class LogFloodGuard {
 public:
  struct Settings {
    // Ten, so that a fault seen on every frame still shows its first frames' worth.
    std::size_t linesPerWindow = 10;
    double windowS = 5;
    // Kinds followed at once; lines of further kinds are written as they come.
    std::size_t maxKinds = 4096;
  };
  struct Summary {
    int level;
    std::string text;
  };

  LogFloodGuard() = default;
  explicit LogFloodGuard(const Settings& settings) : settings_(settings) {}

  // Whether a line of `level` with `text` at `nowS` is to be written.
  bool Admit(int level, std::string_view text, double nowS);
  // The summaries of windows that have ended by `nowS`, each once.
  std::vector<Summary> Due(double nowS);

  const Settings& settings() const { return settings_; }

 private:
  struct Kind {
    int level;
    std::string first;
    double windowStartS;
    std::size_t written;
    std::size_t counted;
  };
  static std::string KindOf(int level, std::string_view text);
  Summary SummaryOf(const Kind& k) const;

  Settings settings_;
  std::unordered_map<std::string, Kind> kinds_;
  std::vector<Summary> pending_;  // from windows found ended by Admit
  double nextScanS_ = 0;
};

}  // namespace hf::engine
