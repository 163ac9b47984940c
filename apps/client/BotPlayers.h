// The other players of a game played alone: headless phones in the same embedded
// harness as the person's App, each played by a bot. Each goes through its own lobby the
// way a person would and joins the room the person is in as soon as its room list shows
// it; one that finds itself back in its lobby joins again. In the match its bot moves,
// looks, fires and chats through the phone's own input.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "bots/BotProfile.h"

namespace hf::bots {
class Bot;
}
namespace hf::net {
class SimHarness;
}

namespace hf::client {

class BotPlayers {
 public:
  // The harness's Apps from index `first` on are the bots; the person's App is index 0.
  // Each bot plays with the profile `profiles(k)` of the k-th bot and its own stream of
  // `seed`.
  BotPlayers(net::SimHarness& sim, int first, const std::vector<bots::BotProfile>& profiles,
             std::uint64_t seed, std::ostream& notes);
  ~BotPlayers();

  // Call after each frame of the harness (the bots themselves play inside the frame, on
  // their phones' threads); brings bots that are not in the person's room into it.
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
  std::vector<std::unique_ptr<bots::Bot>> brains_;
};

}  // namespace hf::client
