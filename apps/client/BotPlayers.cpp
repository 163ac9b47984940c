/*
 * Gives every harness App from a chosen index on a bot, and steers those bots into the person's
 * room. Thinking happens in the harness's after-frame hook, while joining happens in Update, which
 * the caller runs between frames.
 */
#include "client/BotPlayers.h"

#include <algorithm>
#include <ostream>

#include "bots/Bot.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/LobbyDriver.h"

namespace hf::client {

BotPlayers::BotPlayers(net::SimHarness& sim, int first,
                       const std::vector<bots::BotProfile>& profiles, std::uint64_t seed,
                       std::ostream& notes)
    : sim_(sim), first_(first), count_(std::max(0, sim.size() - first)), notes_(notes) {
  lastProblem_.resize(static_cast<std::size_t>(count_));
  for (int k = 0; k < count_; ++k) {
    // Profiles are dealt in turn: with three of them, the fourth bot gets the first again.
    bots::BotProfile profile = profiles.empty()
                                   ? bots::BotProfile{}
                                   : profiles[static_cast<std::size_t>(k) % profiles.size()];
    // The product may wrap, which is well defined for unsigned values; adding k + 1 gives each bot
    // of a run a different seed.
    std::uint64_t own = seed * 0x9e3779b97f4a7c15ull + static_cast<std::uint64_t>(k + 1);
    brains_.push_back(
        std::make_unique<bots::Bot>(sim.app(first + k), sim.client(first + k), profile, own));
  }
  // Each bot plays on its phone's own thread right after the phone's frame, so the frame
  // pool spreads the bots' thinking along with their phones. A bot touches only its own
  // phone (and the shared, read-only navigation meshes).
  sim_.SetAfterFrame([this](int i) {
    if (i >= first_ && i < first_ + count_) brains_[static_cast<std::size_t>(i - first_)]->Update();
  });
}

// The hook captures this, so it must be removed before the bots are destroyed.
BotPlayers::~BotPlayers() { sim_.SetAfterFrame({}); }

void BotPlayers::Update() {
  net::RoomClient& person = sim_.client(0);
  room_ = person.InRoom() && person.CurrentRoom() ? person.CurrentRoom()->name : "";
  inRoom_ = 0;
  for (int k = 0; k < count_; ++k) {
    int i = first_ + k;
    net::RoomClient& client = sim_.client(i);
    if (client.InRoom() && client.CurrentRoom() && client.CurrentRoom()->name == room_) {
      ++inRoom_;
      continue;
    }
    if (room_.empty()) continue;
    engine::AppScope scope(sim_.app(i));
    Lobby* lobby = sim::ReadyLobby(sim_.app(i), client);
    // Not an error: the bot is tried again on the next Update.
    if (!lobby || !sim::RoomListed(client, room_)) continue;
    std::string e = sim::JoinRoom(sim_.app(i), *lobby, room_);
    std::string& last = lastProblem_[static_cast<std::size_t>(k)];
    if (!e.empty() && e != last)
      notes_ << "hordefall: " << sim_.app(i).label() << " could not join: " << e << "\n";
    // A successful attempt stores an empty string, so the same problem is reported again if it
    // returns later.
    last = e;
  }
}

}  // namespace hf::client
