// What the backend's client and server say to each other over HTTP: paths, JSON field
// names and limits. Requests and replies are JSON objects; an error reply is
// {"error": code, "errorMessage": text} with a 4xx or 5xx status.
#pragma once

#include <cstddef>

namespace hf::services::protocol {

// POST {"titleId", "deviceName", "deviceId", "createAccount"}
//   -> {"accountId", "newlyCreated", "sessionToken"}, and "roomTicket" when the backend
//   signs tickets for room servers (see RoomTicket.h); 404 "AccountNotFound" when the
//   device has no account and none is to be created.
inline constexpr const char* kLoginWithDevicePath = "/v1/login/device";
// GET with "Authorization: Bearer <sessionToken>" -> {"data": {key: value, ...}}.
inline constexpr const char* kTitleDataPath = "/v1/title-data";

// POST from a room server, signed: "X-Hordefall-Signature: <hex HMAC-SHA-256 of the raw
// body with the key the backend shares with its room servers>"; body as MatchResultJson
// writes it -> {"stored": true}, or {"stored": false} when a result of that matchId is
// already stored.
inline constexpr const char* kMatchResultsPath = "/v1/matches/results";
inline constexpr const char* kSignatureHeader = "X-Hordefall-Signature";

// Request bodies above this are refused unread.
inline constexpr std::size_t kMaxBodyBytes = 4096;
inline constexpr std::size_t kMaxTitleIdLength = 64;
inline constexpr std::size_t kMaxDeviceIdLength = 128;
inline constexpr std::size_t kMaxDeviceNameLength = 128;

}  // namespace hf::services::protocol
