// The live terminal view of a run: the clock, the two sides with their kills and
// deaths, the kill feed, the chat and the rounds played, redrawn a few times a second of
// wall time. It sees the match through the first phone that is in a room; before that it
// lists where each phone is.
#pragma once

#include <chrono>
#include <deque>
#include <iosfwd>
#include <map>
#include <string>

#include "sim/EventLog.h"
#include "sim/RoundLog.h"

namespace hf::net {
class SimHarness;
}

namespace hf::sim {

class LiveView {
 public:
  // Whether a view makes sense: not asked to be quiet, and stdout is a terminal.
  static bool Wanted(bool quiet);

  // With `rounds`, the view lists the rounds that have ended.
  LiveView(net::SimHarness& sim, EventLog& events, std::ostream& out,
           const RoundLog* rounds = nullptr);
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // Redraws when enough wall time has passed since the last drawing.
  void MaybeDraw();
  void Draw();
  // The picture as text, without terminal control codes.
  std::string Render();

 private:
  using WallClock = std::chrono::steady_clock;
  int ObserverIndex();
  void OnEvent(const Json& e);

  net::SimHarness& sim_;
  EventLog& events_;
  const RoundLog* rounds_;
  int listener_ = 0;
  std::ostream& out_;
  WallClock::time_point start_ = WallClock::now();
  WallClock::time_point lastDraw_{};
  struct Lines {
    std::deque<std::string> killFeed, chat;
  };
  std::map<std::string, Lines> lines_;  // the latest lines each phone showed
};

}  // namespace hf::sim
