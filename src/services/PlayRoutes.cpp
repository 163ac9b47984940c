/*
 * Answers the play routes over HTTP: it checks who is asking, turns the request into typed values,
 * calls the store and writes the outcome as JSON. A posted result is vouched for by a signature
 * over its body, a read by a session token that names the account. The parsing helpers return
 * false with a message in `problem`, which the handlers send as a 400. Store failures are logged
 * in detail while the client gets a general 500. The handlers keep nothing between requests; they
 * share only the context.
 */
#include "services/PlayRoutes.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <set>

#include "services/BackendProtocol.h"
#include "services/BackendReplies.h"
#include "services/BackendStore.h"
#include "services/Hmac.h"
#include "services/RoutedHttpServer.h"

namespace hf::services {
namespace {

using nlohmann::json;

// Counts on a scoreboard and seconds of play beyond these are no honest match's.
constexpr std::int64_t kMaxCount = 1'000'000;
constexpr double kMaxSeconds = 1e7;
constexpr std::int64_t kMaxUnixSeconds = 100'000'000'000;

// The decimal account id of a result line: digits only, no sign, no leading zero.
bool ParseAccountId(const std::string& text, std::int64_t& out) {
  // Eighteen digits always fit in a signed 64-bit number. Refusing a leading zero keeps 007 from
  // passing as 7.
  if (text.empty() || text.size() > 18 || text[0] == '0') return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // Parsing stops at the first character that does not belong to the number, so `12x` reads as 12
  // and only the end check catches it.
  return ec == std::errc() && end == text.data() + text.size();
}

bool CountField(const json& line, const char* name, std::int64_t& out, std::string& problem) {
  auto it = line.find(name);
  // The parser types non-negative integers as unsigned, so -1, 3.5 and even 3.0 are refused. The
  // limit is compared before the signed conversion, so a huge number cannot wrap into range.
  if (it == line.end() || !it->is_number_unsigned() ||
      it->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxCount)) {
    problem = std::string("\"") + name + "\" must be a whole number from 0 to " +
              std::to_string(kMaxCount);
    return false;
  }
  out = it->get<std::int64_t>();
  return true;
}

bool SecondsField(const json& line, const char* name, double& out, std::string& problem) {
  auto it = line.find(name);
  if (it == line.end() || !it->is_number() || !std::isfinite(it->get<double>()) ||
      it->get<double>() < 0 || it->get<double>() > kMaxSeconds) {
    problem = std::string("\"") + name + "\" must be a number of seconds from 0 to 1e7";
    return false;
  }
  out = it->get<double>();
  return true;
}

bool ParsePlayer(const json& line, PlayerMatchLine& p, std::string& problem) {
  if (!line.is_object()) {
    problem = "each of \"players\" must be an object";
    return false;
  }
  std::string account;
  if (!StringField(line, "account", 18, false, account, problem)) return false;
  if (!ParseAccountId(account, p.accountId)) {
    problem = "\"account\" must be an account id";
    return false;
  }
  // The chain stops at the first bad field, so `problem` tells of that one alone.
  return StringField(line, "nickname", protocol::kMaxNicknameLength, true, p.nickname, problem) &&
         CountField(line, "kills", p.kills, problem) &&
         CountField(line, "deaths", p.deaths, problem) &&
         CountField(line, "infections", p.infections, problem) &&
         SecondsField(line, "humanSeconds", p.humanSeconds, problem) &&
         SecondsField(line, "zombieSeconds", p.zombieSeconds, problem) &&
         CountField(line, "roundsWon", p.roundsWon, problem);
}

// Fills `match` as it goes, so after a false return it may be half filled and must be dropped, as
// PostResult does.
bool ParseMatchResult(const json& body, MatchResult& match, std::string& problem) {
  if (!StringField(body, "matchId", protocol::kMaxMatchIdLength, false, match.matchId, problem) ||
      !StringField(body, "map", protocol::kMaxMapLength, false, match.map, problem) ||
      !StringField(body, "mode", protocol::kMaxModeLength, false, match.mode, problem)) {
    return false;
  }
  auto ended = body.find("endedAt");
  if (ended == body.end() || !ended->is_number_unsigned() ||
      ended->get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxUnixSeconds)) {
    problem = "\"endedAt\" must be a time in unix seconds";
    return false;
  }
  match.endedAt = ended->get<std::int64_t>();
  auto players = body.find("players");
  // The size is checked before a line is parsed, so an oversized list costs no work per line.
  if (players == body.end() || !players->is_array() || players->empty() ||
      players->size() > protocol::kMaxPlayersPerMatch) {
    problem = "\"players\" must be a list of 1 to " +
              std::to_string(protocol::kMaxPlayersPerMatch) + " scoreboard lines";
    return false;
  }
  std::set<std::int64_t> seen;
  for (const json& line : *players) {
    // The reference holds only until the next line is added, as growing the vector may move its
    // elements.
    PlayerMatchLine& p = match.players.emplace_back();
    if (!ParsePlayer(line, p, problem)) return false;
    // match_players is keyed by match and account, so a second line for one account would break
    // that key; here it gets a message that names the account.
    if (!seen.insert(p.accountId).second) {
      problem = "account " + std::to_string(p.accountId) + " has two scoreboard lines";
      return false;
    }
  }
  return true;
}

// Leaves out account and nickname so that one shape serves both totals and single matches;
// GetStats adds what else each needs.
json LineJson(const PlayerMatchLine& p) {
  return json{{"kills", p.kills},
              {"deaths", p.deaths},
              {"infections", p.infections},
              {"humanSeconds", p.humanSeconds},
              {"zombieSeconds", p.zombieSeconds},
              {"roundsWon", p.roundsWon}};
}

// A whole number query parameter from `min` to `max`, or `fallback` when absent.
bool QueryNumber(const httplib::Request& req, const char* name, std::int64_t min,
                 std::int64_t max, std::int64_t fallback, std::int64_t& out,
                 std::string& problem) {
  if (!req.has_param(name)) {
    out = fallback;
    return true;
  }
  const std::string text = req.get_param_value(name);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // An empty value, trailing text such as `5a`, an overflow and a number outside the range all end
  // here. `out` may already hold the rejected number, so it counts only when true is returned.
  if (ec != std::errc() || end != text.data() + text.size() || out < min || out > max) {
    problem = std::string("\"") + name + "\" must be a whole number from " + std::to_string(min) +
              " to " + std::to_string(max);
    return false;
  }
  return true;
}

class PlayRoutes {
 public:
  explicit PlayRoutes(PlayRoutesContext c) : c_(std::move(c)) {}

  void PostResult(const httplib::Request& req, httplib::Response& res) const {
    const std::string signature = req.get_header_value(protocol::kSignatureHeader);
    if (signature.empty()) {
      Fail(res, 401, "NotSigned", "results are taken only from room servers, signed");
      return;
    }
    // The signature covers the raw bytes, so it is checked before parsing: JSON written out again
    // could differ in spacing or key order and no longer match. An empty key ends the test before
    // the comparison.
    if (c_.roomKey.empty() ||
        !ConstantTimeEqual(signature, HmacSha256Hex(c_.roomKey, req.body))) {
      Fail(res, 403, "BadSignature", "the result's signature is not valid");
      return;
    }
    // With exceptions off, bad JSON comes back as a discarded value instead of a throw.
    json body = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (body.is_discarded() || !body.is_object()) {
      Fail(res, 400, "InvalidRequest", "the body is not a JSON object");
      return;
    }
    MatchResult match;
    std::string problem, error;
    if (!ParseMatchResult(body, match, problem)) {
      Fail(res, 400, "InvalidRequest", problem);
      return;
    }
    // A duplicate also gets a 200, so a sender that lost the first reply sees success when it
    // posts again; `stored` tells the two apart. For an unknown account `error` goes into the
    // reply, but after a failure it goes only to the log.
    switch (c_.store->RecordMatch(match, error)) {
      case RecordOutcome::Stored:
        Reply(res, 200, json{{"stored", true}});
        return;
      case RecordOutcome::Duplicate:
        Reply(res, 200, json{{"stored", false}});
        return;
      case RecordOutcome::UnknownAccount:
        Fail(res, 404, "AccountNotFound", "no account " + error + "; nothing was stored");
        return;
      case RecordOutcome::Failed:
        c_.logError("storing match " + match.matchId + " failed: " + error);
        Fail(res, 500, "InternalError", "the result could not be stored");
        return;
    }
  }

  void GetStats(const httplib::Request& req, httplib::Response& res) const {
    std::optional<std::int64_t> me = Caller(req, res);
    // Caller has already written the reply when it returns nothing, so the handler just leaves.
    if (!me) return;
    PlayerStats stats;
    std::string error;
    if (!c_.store->GetPlayerStats(*me, protocol::kRecentMatches, stats, error)) {
      c_.logError("stats read failed: " + error);
      Fail(res, 500, "InternalError", "the statistics could not be read");
      return;
    }
    json recent = json::array();
    for (const PlayedMatch& m : stats.recent) {
      json line = LineJson(m.line);
      line["matchId"] = m.matchId;
      line["map"] = m.map;
      line["mode"] = m.mode;
      line["endedAt"] = m.endedAt;
      line["nickname"] = m.line.nickname;
      recent.push_back(std::move(line));
    }
    // Account ids travel as text: they can have 18 digits, and a reader that holds JSON numbers as
    // doubles is exact only up to 2^53, about 16 digits.
    Reply(res, 200,
          json{{"account", std::to_string(*me)},
               {"nickname", stats.totals.nickname},
               {"matches", stats.matches},
               {"totals", LineJson(stats.totals)},
               {"recent", std::move(recent)}});
  }

  void GetLeaderboard(const httplib::Request& req, httplib::Response& res) const {
    std::optional<std::int64_t> me = Caller(req, res);
    if (!me) return;
    std::optional<LeaderboardName> name = ParseLeaderboardName(req.matches[1].str());
    if (!name) {
      Fail(res, 404, "LeaderboardNotFound",
           "the leaderboards are kills, infections and wins, each also -weekly");
      return;
    }
    LeaderboardQuery q;
    q.board = *name;
    q.caller = *me;
    // Worked out anew on each request, so weekly boards turn over without a timer. The SQL for
    // all-time boards ignores it.
    q.weekStart = WeekStart(c_.clock());
    std::int64_t page = 1, limit = 0;
    std::string problem;
    if (!QueryNumber(req, "page", 1, 100'000, 1, page, problem) ||
        !QueryNumber(req, "limit", 1, protocol::kMaxLeaderboardLimit,
                     protocol::kDefaultLeaderboardLimit, limit, problem)) {
      Fail(res, 400, "InvalidRequest", problem);
      return;
    }
    if (req.has_param("around")) {
      // With `page` refused here, a request around the caller keeps page 1 and so an offset of 0.
      if (req.get_param_value("around") != "ME" || req.has_param("page")) {
        Fail(res, 400, "InvalidRequest", "\"around\" takes only ME, and no \"page\" beside it");
        return;
      }
      q.aroundCaller = true;
    }
    q.limit = static_cast<int>(limit);
    // Pages count from 1: page 3 with a limit of 10 skips 20 entries.
    q.offset = (page - 1) * limit;
    LeaderboardPage board;
    std::string error;
    if (!c_.store->ReadLeaderboard(q, board, error)) {
      c_.logError("leaderboard read failed: " + error);
      Fail(res, 500, "InternalError", "the leaderboard could not be read");
      return;
    }
    json entries = json::array();
    for (const LeaderboardEntry& e : board.entries) {
      entries.push_back(json{{"rank", e.rank},
                             {"account", std::to_string(e.accountId)},
                             {"nickname", e.nickname},
                             {"value", e.value}});
    }
    // `me` is null when the caller is not on the board, which a client must tell apart from a
    // rank.
    json reply{{"board", LeaderboardNameText(q.board)},
               {"limit", limit},
               {"more", board.more},
               {"entries", std::move(entries)},
               {"me", board.caller ? json{{"rank", board.caller->rank},
                                          {"value", board.caller->value}}
                                   : json(nullptr)}};
    // Entries around the caller need not start on a page boundary, so they get no page number.
    if (!q.aroundCaller) reply["page"] = page;
    if (q.board.weekly) reply["weekStart"] = q.weekStart;
    Reply(res, 200, reply);
  }

 private:
  // The caller's account from its session, or a reply that says why there is none.
  std::optional<std::int64_t> Caller(const httplib::Request& req, httplib::Response& res) const {
    std::string token = BearerToken(req), error;
    if (token.empty()) {
      Fail(res, 401, "NotAuthenticated", "a session token is required");
      return std::nullopt;
    }
    std::optional<std::int64_t> account = c_.store->AccountForSession(token, error);
    // No account and an empty `error` means the token is not valid, a 401; text in `error` means
    // the look-up itself failed, a 500. That rests on `error` being empty before the call.
    if (!account && !error.empty()) {
      c_.logError("session look-up failed: " + error);
      Fail(res, 500, "InternalError", "the session could not be checked");
    } else if (!account) {
      Fail(res, 401, "NotAuthenticated", "the session token is not valid");
    }
    return account;
  }

  PlayRoutesContext c_;
};

}  // namespace

void AddPlayRoutes(RoutedHttpServer& http, PlayRoutesContext context) {
  // Each handler captures this pointer by value, which keeps the object alive after this function
  // returns. The store is held as a plain pointer, so it must outlive the routes.
  auto routes = std::make_shared<const PlayRoutes>(std::move(context));
  http.Post(protocol::kMatchResultsPath,
            [routes](const httplib::Request& req, httplib::Response& res) {
              routes->PostResult(req, res);
            });
  http.Get(protocol::kMyStatsPath, [routes](const httplib::Request& req, httplib::Response& res) {
    routes->GetStats(req, res);
  });
  // The group takes one path segment without a slash. GetLeaderboard reads it as `matches[1]`, so
  // another group placed before it would shift the index.
  http.Get(std::string(protocol::kLeaderboardsPath) + "([^/]+)",
           [routes](const httplib::Request& req, httplib::Response& res) {
             routes->GetLeaderboard(req, res);
           });
}

}  // namespace hf::services
