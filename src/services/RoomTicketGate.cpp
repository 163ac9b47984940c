/*
 * Turns the ticket check into a callable for the room server; the closure owns the key, so it
 * outlives this call, and reads the clock anew for each ticket.
 */
#include "services/RoomTicketGate.h"

#include "services/RoomTicket.h"

namespace hf::services {

net::HelloCheck RoomTicketGate(std::string key) {
  return [key = std::move(key)](const std::string& ticket) {
    TicketCheck check = CheckRoomTicket(key, ticket, UnixSecondsNow());
    net::HelloAdmission admission;
    admission.admitted = check.verdict == TicketVerdict::Valid;
    if (admission.admitted) {
      admission.account = std::to_string(check.accountId);
    } else {
      admission.reason = TicketVerdictText(check.verdict);
    }
    return admission;
  };
}

}  // namespace hf::services
