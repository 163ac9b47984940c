// A room server that admits only players the backend logged in: every Hello must carry a
// room ticket signed with the key the server shares with its backend, not yet expired.
// The connection is then bound to the ticket's account; the refused are told why ("no
// ticket", "bad signature", "expired ticket", "malformed ticket").
#pragma once

#include <string>

#include "net/server/RoomServer.h"

namespace hf::services {

net::HelloCheck RoomTicketGate(std::string key);

}  // namespace hf::services
