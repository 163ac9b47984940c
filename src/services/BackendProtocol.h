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
// POST from a room server, signed with the key it shares with the backend in the header
// below (the HMAC-SHA-256 of the raw body, in hex):
//   {"matchId", "map", "mode", "endedAt", "players": [{"account", "nickname", "kills",
//   "deaths", "infections", "humanSeconds", "zombieSeconds", "roundsWon"}]}
//   -> {"stored": true}, or {"stored": false} for a match id already stored. 401
//   "NotSigned" without a signature, 403 "BadSignature" for a wrong one (and for every
//   post when the backend has no room key), 404 "AccountNotFound" for an unknown account.
inline constexpr const char* kMatchResultsPath = "/v1/matches/results";
inline constexpr const char* kSignatureHeader = "X-Hordefall-Signature";
// GET with the caller's session -> {"account", "nickname", "matches", "totals": {...},
//   "recent": [{"matchId", "map", "mode", "endedAt", "kills", ...}]}, newest first.
inline constexpr const char* kMyStatsPath = "/v1/players/ME/stats";
// GET /v1/leaderboards/NAME?page=P&limit=L or ?around=ME&limit=L with the caller's
//   session; NAME is kills, infections or wins (rounds won), all-time, or with "-weekly"
//   for the week begun last Monday 00:00 UTC -> {"board", "page" (numbered pages),
//   "limit", "more", "weekStart" (weekly boards), "entries": [{"rank", "account",
//   "nickname", "value"}], "me": {"rank", "value"} or null}. Pages count from 1;
//   around=ME gives L entries with the caller in the middle. Entries of one value share
//   a rank.
inline constexpr const char* kLeaderboardsPath = "/v1/leaderboards/";
inline constexpr int kRecentMatches = 20;
inline constexpr int kDefaultLeaderboardLimit = 10;
inline constexpr int kMaxLeaderboardLimit = 100;

// Request bodies above this are refused unread.
inline constexpr std::size_t kMaxBodyBytes = 4096;
inline constexpr std::size_t kMaxTitleIdLength = 64;
inline constexpr std::size_t kMaxDeviceIdLength = 128;
inline constexpr std::size_t kMaxDeviceNameLength = 128;
inline constexpr std::size_t kMaxMatchIdLength = 64;
inline constexpr std::size_t kMaxMapLength = 64;
inline constexpr std::size_t kMaxModeLength = 32;
inline constexpr std::size_t kMaxNicknameLength = 64;
inline constexpr std::size_t kMaxPlayersPerMatch = 64;

}  // namespace hf::services::protocol
