// The other players of a game played alone: headless phones in the same embedded
// harness as the person's App. Each goes through its own lobby the way a person would
// and joins the room the person is in as soon as its room list shows it; one that
// finds itself back in its lobby joins again.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hf::net {
class SimHarness;
}

namespace hf::client {

class BotPlayers {
 public:
  // The harness's Apps from index `first` on are the bots; the person's App is index 0.
  BotPlayers(net::SimHarness& sim, int first, std::ostream& notes);

  // Call after each frame.
  void Update();
  int count() const { return count_; }
  // How many bots are in the person's room now.
  int inRoom() const { return inRoom_; }
  // The person's room, as last seen; empty while the person is not in one.
  const std::string& room() const { return room_; }

 private:
  net::SimHarness& sim_;
  int first_, count_;
  std::ostream& notes_;
  std::string room_;
  int inRoom_ = 0;
  std::vector<std::string> lastProblem_;  // per bot, so a repeated problem is told once
};

}  // namespace hf::client
