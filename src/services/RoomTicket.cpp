/*
 * Issues and checks signed room tickets. Issuing builds the dotted body, signs it and appends the
 * signature. Checking splits the ticket, validates each field, recomputes the signature over the
 * received body and only then looks at the expiry. Both directions share one signing helper, so
 * changing the prefix or the format voids tickets already handed out.
 */
#include "services/RoomTicket.h"

#include <charconv>
#include <chrono>
#include <vector>

#include "services/Hmac.h"

namespace hf::services {
namespace {

constexpr std::string_view kFormat = "1";
constexpr std::string_view kSignedPrefix = "hordefall room ticket ";
constexpr std::size_t kSignatureHex = 64;

std::string Body(std::int64_t accountId, std::int64_t expiresAt) {
  return std::string(kFormat) + "." + std::to_string(accountId) + "." + std::to_string(expiresAt);
}

std::string Sign(std::string_view key, std::string_view body) {
  std::string message(kSignedPrefix);
  message.append(body);
  return HmacSha256Hex(key, message);
}

// Plain decimal digits, no sign and no leading zero, as Body writes them.
bool ReadNumber(std::string_view text, std::int64_t& out) {
  // Eighteen digits always fit in 64 signed bits, whose maximum has nineteen, so the conversion
  // below cannot overflow. "0" passes but "007" does not, which leaves each number a single
  // spelling.
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool IsLowerHex(std::string_view text) {
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::vector<std::string_view> Split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    // Empty fields are kept: "1..5" gives "1", "" and "5". The parts are views into the caller's
    // text and must not outlive it.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

std::string IssueRoomTicket(std::string_view key, std::int64_t accountId,
                            std::int64_t expiresAtUnixSeconds) {
  std::string body = Body(accountId, expiresAtUnixSeconds);
  return body + "." + Sign(key, body);
}

const char* TicketVerdictText(TicketVerdict verdict) {
  switch (verdict) {
    case TicketVerdict::Valid: return "valid ticket";
    case TicketVerdict::Missing: return "no ticket";
    case TicketVerdict::Malformed: return "malformed ticket";
    case TicketVerdict::BadSignature: return "bad signature";
    case TicketVerdict::Expired: return "expired ticket";
  }
  // Reached only by a value outside the enumerators.
  return "malformed ticket";
}

TicketCheck CheckRoomTicket(std::string_view key, std::string_view ticket,
                            std::int64_t nowUnixSeconds) {
  TicketCheck check;
  if (ticket.empty()) return check;
  check.verdict = TicketVerdict::Malformed;
  // Bounds the work before anything is split or hashed. The longest ticket that can pass the
  // checks below has 1+1+18+1+18+1+64 = 104 characters.
  if (ticket.size() > kMaxRoomTicketLength) return check;
  std::vector<std::string_view> parts = Split(ticket);
  std::int64_t account = 0, expiresAt = 0;
  // The count is tested first, so the indexing after it stays in range.
  if (parts.size() != 4 || parts[0] != kFormat || !ReadNumber(parts[1], account) ||
      account <= 0 || !ReadNumber(parts[2], expiresAt) || parts[3].size() != kSignatureHex ||
      !IsLowerHex(parts[3])) {
    return check;
  }
  // Drops the signature and the dot before it: for account 42 and expiry 5000 the ticket has 74
  // characters, and 74 - 64 - 1 leaves the 9 of "1.42.5000".
  std::string_view body = ticket.substr(0, ticket.size() - kSignatureHex - 1);
  // Judged before the expiry, so "expired" is only said of a ticket whose signature matched.
  if (!ConstantTimeEqual(Sign(key, body), parts[3])) {
    check.verdict = TicketVerdict::BadSignature;
    return check;
  }
  if (nowUnixSeconds > expiresAt) {
    check.verdict = TicketVerdict::Expired;
    return check;
  }
  check.verdict = TicketVerdict::Valid;
  check.accountId = account;
  return check;
}

std::int64_t UnixSecondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace hf::services
