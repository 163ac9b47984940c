#include "client/BotPlayers.h"

#include <ostream>

#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/LobbyDriver.h"

namespace hf::client {

BotPlayers::BotPlayers(net::SimHarness& sim, int first, std::ostream& notes)
    : sim_(sim), first_(first), count_(sim.size() - first), notes_(notes) {
  lastProblem_.resize(static_cast<std::size_t>(count_ > 0 ? count_ : 0));
}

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
    if (!lobby || !sim::RoomListed(client, room_)) continue;
    std::string e = sim::JoinRoom(sim_.app(i), *lobby, room_);
    std::string& last = lastProblem_[static_cast<std::size_t>(k)];
    if (!e.empty() && e != last)
      notes_ << "hordefall: " << sim_.app(i).label() << " could not join: " << e << "\n";
    last = e;
  }
}

}  // namespace hf::client
