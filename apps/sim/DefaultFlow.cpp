/*
 * Moves the phones from lobby to room a little on each Update(): phone 0 asks for the room, its
 * client then supplies the room's name, and from then on any phone with a ready lobby that lists
 * this name is told to join.
 */
#include "sim/DefaultFlow.h"

#include <ostream>

#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"

namespace hf::sim {

DefaultFlow::DefaultFlow(net::SimHarness& sim, RoomRequest room, std::ostream& notes)
    : sim_(sim), request_(std::move(room)), notes_(notes) {}

void DefaultFlow::Update() {
  lastProblem_.resize(static_cast<std::size_t>(sim_.size()));
  if (sim_.size() == 0) return;
  net::RoomClient& creator = sim_.client(0);
  if (!createAsked_) {
    if (Lobby* lobby = ReadyLobby(sim_.app(0), creator)) {
      // Set before the outcome is known, so the room is asked for once even if creation fails.
      createAsked_ = true;
      if (std::string e = CreateRoom(sim_.app(0), *lobby, request_); !e.empty()) {
        notes_ << "hordefall-sim: " << sim_.app(0).label() << " could not create the room: " << e
               << "\n";
      }
    }
    return;
  }
  if (roomName_.empty()) {
    if (creator.InRoom() && creator.CurrentRoom()) roomName_ = creator.CurrentRoom()->name;
    if (roomName_.empty()) return;
  }
  for (int i = 0; i < sim_.size(); ++i) {
    Lobby* lobby = ReadyLobby(sim_.app(i), sim_.client(i));
    if (!lobby || !RoomListed(sim_.client(i), roomName_)) continue;
    std::string e = JoinRoom(sim_.app(i), *lobby, roomName_);
    std::string& last = lastProblem_[static_cast<std::size_t>(i)];
    if (!e.empty() && e != last) {
      notes_ << "hordefall-sim: " << sim_.app(i).label() << " could not join: " << e << "\n";
    }
    // Success stores an empty text, so the same problem is told again if it returns later.
    last = e;
  }
}

}  // namespace hf::sim
