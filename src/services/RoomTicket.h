// The room ticket: what the backend hands a player at login so that room servers know
// which account a connection plays for, without asking the backend. It names the account
// and when it expires, signed with the key the backend shares with its room servers
// (HMAC-SHA-256):
//
//   1.<account id>.<expiry, unix seconds>.<64 hex characters of signature>
//
// The signature covers a text of its own ("hordefall room ticket 1.<account>.<expiry>"),
// so nothing else signed with the same key (a posted match result is a JSON object) can
// pass for a ticket.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf::services {

inline constexpr std::size_t kMaxRoomTicketLength = 128;
// A day's play on one login; a phone logs in again at each start.
inline constexpr std::int64_t kDefaultTicketLifetimeSeconds = 12 * 60 * 60;

std::string IssueRoomTicket(std::string_view key, std::int64_t accountId,
                            std::int64_t expiresAtUnixSeconds);

enum class TicketVerdict { Valid, Missing, Malformed, BadSignature, Expired };
// "no ticket", "malformed ticket", ...: the words a refused client is told.
const char* TicketVerdictText(TicketVerdict verdict);

struct TicketCheck {
  TicketVerdict verdict = TicketVerdict::Missing;
  std::int64_t accountId = 0;  // set when valid
};

// Reads and checks a ticket against `key` at `nowUnixSeconds`: a ticket is valid up to and
// including its expiry second.
TicketCheck CheckRoomTicket(std::string_view key, std::string_view ticket,
                            std::int64_t nowUnixSeconds);

std::int64_t UnixSecondsNow();

}  // namespace hf::services
