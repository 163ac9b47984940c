// The real backend's endpoints for play over loopback: results signed by a room server
// and stored once, each player's statistics, the leaderboards and their weekly reset on
// a clock the test sets, and every kind of bad request refused without a trace.
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BackendFixture.h"
#include "services/Hmac.h"

namespace hf::testing {
namespace {

using nlohmann::json;
using services::protocol::kMatchResultsPath;
using services::protocol::kMyStatsPath;

// Given to the backend in SetUp and used by PostSigned unless a test passes another key, so both
// sides agree by default.
const std::string kRoomKey = "room servers' secret";
// 2027-01-04 00:00 UTC, a Monday.
constexpr std::int64_t kMonday = 1799020800;
// In seconds, like the clock, so kMonday + kWeek is exactly the next Monday at midnight.
constexpr std::int64_t kWeek = 7 * 24 * 3600;

// The account is kept as text because match results carry it that way; the token goes into the
// Authorization header as a bearer token.
struct Player {
  std::string account;
  std::string token;
};

// Runs each test against a backend whose key and clock the test controls. Tests log players in,
// post signed results over HTTP and read them back through the endpoints, or count rows in the
// database file to see what was really stored.
class PlayEndpoints : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    StartWithKey(kRoomKey);
  }
  // Also called from inside a test to start again with a different key.
  void StartWithKey(const std::string& key) {
    services::BackendServerOptions options;
    options.roomKey = key;
    // The lambda reads now_ at every call, so storing a new value moves the backend's time without
    // a restart. It captures the fixture, which therefore has to outlive the backend's use of the
    // clock.
    options.clock = [this] { return now_.load(); };
    Restart(services::BackendServer::DefaultLimits(), options);
  }

  // Login returns the account id as a number; it is turned into text here to match the form used
  // in results and replies.
  Player NewPlayer(const std::string& device) {
    auto r = Login(device);
    EXPECT_TRUE(r && r->status == 200);
    json body = json::parse(r->body);
    return {std::to_string(body["accountId"].get<std::int64_t>()), body["sessionToken"]};
  }

  static json Line(const Player& p, int kills, int roundsWon = 0) {
    // Infections are one more than kills, so a mix-up of the two columns shows: 4 kills must come
    // back beside 5 infections. 61.5 has an exact binary form, which lets the totals be compared
    // with plain equality.
    return json{{"account", p.account}, {"nickname", "n" + p.account}, {"kills", kills},
                {"deaths", 2},          {"infections", kills + 1},     {"humanSeconds", 61.5},
                {"zombieSeconds", 20},  {"roundsWon", roundsWon}};
  }
  // The end time is passed in separately from the backend's clock, so a test that crosses a week
  // boundary has to move both.
  static json Result(const std::string& id, std::int64_t endedAt, json players) {
    return json{{"matchId", id}, {"map", "Depot"}, {"mode", "infection"},
                {"endedAt", endedAt}, {"players", std::move(players)}};
  }

  // Uses a new client for every request. The result is empty when no reply came, so callers test
  // it before reading the status.
  httplib::Result Send(const std::string& method, const std::string& path, const std::string& body,
                       httplib::Headers headers = {}) {
    httplib::Client c(backend().url());
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.body = body;
    req.headers = std::move(headers);
    if (!body.empty()) req.set_header("Content-Type", "application/json");
    return c.send(req);
  }
  // The signature covers the exact bytes of the body, so the text that is signed must be the text
  // that is sent. Another key produces a well-formed signature that does not match.
  httplib::Result PostSigned(const std::string& body, const std::string& key = kRoomKey) {
    return Send("POST", kMatchResultsPath, body,
                {{"X-Hordefall-Signature", services::HmacSha256Hex(key, body)}});
  }
  // Parsing does not throw: a malformed reply gives a discarded value and a missing one gives
  // null, after the check above has recorded the failure.
  json GetJson(const std::string& path, const Player& p) {
    auto r = Send("GET", path, "", {{"Authorization", "Bearer " + p.token}});
    EXPECT_TRUE(r && r->status == 200) << path << ": " << (r ? r->body : "no reply");
    return r ? json::parse(r->body, nullptr, false) : json();
  }
  // Reads the database file through its own connection, bypassing the endpoints. A query that
  // cannot run gives -1, so a missing or renamed table fails a comparison with 0 instead of
  // passing as empty.
  std::int64_t Rows(const char* table) {
    sqlite3* conn = nullptr;
    sqlite3_open(db().c_str(), &conn);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(conn, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &s,
                       nullptr);
    std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(conn);
    return n;
  }

  // Starts one hour into the week. It is atomic because the backend may read the clock on another
  // thread while the test changes it.
  std::atomic<std::int64_t> now_{kMonday + 3600};
};

TEST_F(PlayEndpoints, AResultPostedTwiceIsStoredOnceAndCountsInStatsAndBoards) {
  Player a = NewPlayer("phone-a"), b = NewPlayer("phone-b");
  // Serialised once, so both posts carry the same bytes, signature and match id.
  const std::string result = Result("m-1", kMonday + 60, {Line(a, 4, 2), Line(b, 7, 1)}).dump();
  auto first = PostSigned(result);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(json::parse(first->body), json({{"stored", true}}));
  auto second = PostSigned(result);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->status, 200);
  // A repeat is still a success, so a sender can safely retry after losing a reply; the stored
  // flag is what tells the two apart.
  EXPECT_EQ(json::parse(second->body), json({{"stored", false}}));

  json stats = GetJson(kMyStatsPath, a);
  EXPECT_EQ(stats["account"], a.account);
  EXPECT_EQ(stats["nickname"], "n" + a.account);
  // One match and 4 kills, not two and 8, show that the repeat was not added to the totals.
  EXPECT_EQ(stats["matches"], 1);
  EXPECT_EQ(stats["totals"]["kills"], 4);
  EXPECT_EQ(stats["totals"]["infections"], 5);
  EXPECT_EQ(stats["totals"]["roundsWon"], 2);
  EXPECT_EQ(stats["totals"]["humanSeconds"], 61.5);
  ASSERT_EQ(stats["recent"].size(), 1u);
  EXPECT_EQ(stats["recent"][0]["matchId"], "m-1");
  EXPECT_EQ(stats["recent"][0]["endedAt"], kMonday + 60);

  json kills = GetJson("/v1/leaderboards/kills?around=ME", a);
  EXPECT_EQ(kills["board"], "kills");
  // Player b has 7 kills against 4, which puts the caller second.
  EXPECT_EQ(kills["me"], json({{"rank", 2}, {"value", 4}}));
  ASSERT_EQ(kills["entries"].size(), 2u);
  EXPECT_EQ(kills["entries"][0],
            json({{"rank", 1}, {"account", b.account}, {"nickname", "n" + b.account}, {"value", 7}}));
  EXPECT_FALSE(kills["more"].get<bool>());
  EXPECT_FALSE(kills.contains("weekStart"));
  EXPECT_FALSE(kills.contains("page")) << "a page around the caller has no number";

  // Wins are 2 for a and 1 for b, so the second page of size one holds just b, whose own rank is
  // also 2.
  json wins = GetJson("/v1/leaderboards/wins-weekly?page=2&limit=1", b);
  EXPECT_EQ(wins["board"], "wins-weekly");
  EXPECT_EQ(wins["weekStart"], kMonday);
  EXPECT_EQ(wins["page"], 2);
  EXPECT_EQ(wins["me"], json({{"rank", 2}, {"value", 1}}));
  ASSERT_EQ(wins["entries"].size(), 1u);
  EXPECT_EQ(wins["entries"][0]["account"], b.account);
}

TEST_F(PlayEndpoints, TheWeeklyBoardsStartAfreshAtMondayMidnightUtc) {
  Player a = NewPlayer("phone-a"), b = NewPlayer("phone-b");
  now_ = kMonday + kWeek - 30;  // Sunday 23:59:30
  // The match ends 30 seconds before the clock's time, and both fall inside the old week.
  ASSERT_EQ(PostSigned(Result("sunday", kMonday + kWeek - 60, {Line(a, 5)}).dump())->status, 200);
  json sunday = GetJson("/v1/leaderboards/kills-weekly", a);
  EXPECT_EQ(sunday["weekStart"], kMonday);
  EXPECT_EQ(sunday["me"]["rank"], 1);

  // Nothing is posted between the two reads; moving the clock by 30 seconds is enough to empty the
  // board and leave the caller without a rank.
  now_ = kMonday + kWeek;  // Monday 00:00:00
  json monday = GetJson("/v1/leaderboards/kills-weekly?around=ME", a);
  EXPECT_EQ(monday["weekStart"], kMonday + kWeek);
  EXPECT_TRUE(monday["entries"].empty());
  EXPECT_TRUE(monday["me"].is_null());
  EXPECT_EQ(GetJson("/v1/leaderboards/kills", a)["me"]["rank"], 1) << "all-time boards keep it";

  ASSERT_EQ(PostSigned(Result("monday", kMonday + kWeek + 5, {Line(b, 2)}).dump())->status, 200);
  json week = GetJson("/v1/leaderboards/kills-weekly", a);
  ASSERT_EQ(week["entries"].size(), 1u);
  EXPECT_EQ(week["entries"][0]["account"], b.account);
  // The all-time board still counts Sunday's 5 kills for a, so b's 2 kills rank second there while
  // b is alone on the weekly board.
  EXPECT_EQ(GetJson("/v1/leaderboards/kills", b)["me"], json({{"rank", 2}, {"value", 2}}));
}

TEST_F(PlayEndpoints, BadRequestsAreRefusedWithJsonErrorsAndChangeNothing) {
  Player a = NewPlayer("phone-a");
  // An id 100 above the one account this test creates, so it is well formed but belongs to nobody.
  const std::string unknown = std::to_string(std::stoll(a.account) + 100);
  const json good = Result("m-1", kMonday, {Line(a, 1)});
  // Copies the good result and changes one field of its player line, so a refusal can be put down
  // to that field. The same arguments give the same text, which lets the table call it once for
  // the body and again for the signature.
  auto with = [&](const char* field, json value) {
    json r = good;
    r["players"][0][field] = std::move(value);
    return r.dump();
  };
  // The padding goes in right after the opening brace, so the body remains valid JSON and passes
  // 4096 bytes through the 4200 letters alone. It is correctly signed too, leaving size as the
  // reason for refusal.
  const std::string huge =
      Result("m-big", kMonday, {Line(a, 1)}).dump().insert(1, "\"pad\":\"" + std::string(4200, 'x') + "\",");
  const httplib::Headers player = {{"Authorization", "Bearer " + a.token}};
  const httplib::Headers nobody = {{"Authorization", "Bearer not-a-session"}};
  auto signedBy = [](const std::string& key, const std::string& body) {
    return httplib::Headers{{"X-Hordefall-Signature", services::HmacSha256Hex(key, body)}};
  };
  struct Case {
    const char* name;
    std::string method, path, body;
    httplib::Headers headers;
    int status;
    const char* error;
  };
  const std::string r = kMatchResultsPath;
  // Bodies with bad content carry a valid signature, so they get past that check and are refused
  // for what they say. A missing signature gives 401 and a wrong one 403.
  const std::vector<Case> cases = {
      {"result over 4 KiB", "POST", r, huge, signedBy(kRoomKey, huge), 413, "RequestTooLarge"},
      {"result not JSON", "POST", r, "{\"matchId\":", signedBy(kRoomKey, "{\"matchId\":"), 400,
       "InvalidRequest"},
      {"result not an object", "POST", r, "[1]", signedBy(kRoomKey, "[1]"), 400, "InvalidRequest"},
      {"unknown account", "POST", r, with("account", unknown),
       signedBy(kRoomKey, with("account", unknown)), 404, "AccountNotFound"},
      {"account not a number", "POST", r, with("account", "0" + a.account),
       signedBy(kRoomKey, with("account", "0" + a.account)), 400, "InvalidRequest"},
      {"negative kills", "POST", r, with("kills", -1), signedBy(kRoomKey, with("kills", -1)), 400,
       "InvalidRequest"},
      {"unsigned", "POST", r, good.dump(), {}, 401, "NotSigned"},
      {"a player's session instead of a signature", "POST", r, good.dump(), player, 401,
       "NotSigned"},
      {"signed with another key", "POST", r, good.dump(), signedBy("another key", good.dump()), 403,
       "BadSignature"},
      {"signature of another body", "POST", r, with("kills", 99), signedBy(kRoomKey, good.dump()),
       403, "BadSignature"},
      {"stats without a session", "GET", kMyStatsPath, "", {}, 401, "NotAuthenticated"},
      {"stats of an unknown session", "GET", kMyStatsPath, "", nobody, 401, "NotAuthenticated"},
      {"stats with a body over 4 KiB", "GET", kMyStatsPath, huge, player, 413, "RequestTooLarge"},
      {"no such board", "GET", "/v1/leaderboards/deaths", "", player, 404, "LeaderboardNotFound"},
      {"board without a session", "GET", "/v1/leaderboards/kills", "", {}, 401,
       "NotAuthenticated"},
      {"board of an unknown session", "GET", "/v1/leaderboards/kills", "", nobody, 401,
       "NotAuthenticated"},
      {"limit 0", "GET", "/v1/leaderboards/kills?limit=0", "", player, 400, "InvalidRequest"},
      {"limit 101", "GET", "/v1/leaderboards/kills?limit=101", "", player, 400, "InvalidRequest"},
      {"page not a number", "GET", "/v1/leaderboards/kills?page=2x", "", player, 400,
       "InvalidRequest"},
      {"around someone else", "GET", "/v1/leaderboards/kills?around=" + a.account, "", player, 400,
       "InvalidRequest"},
      {"board with a body over 4 KiB", "GET", "/v1/leaderboards/kills", huge, player, 413,
       "RequestTooLarge"},
  };
  // Counted after the login above, so the comparison at the end shows that no refused request
  // added an account.
  const std::int64_t accounts = Rows("accounts");
  for (const Case& c : cases) {
    auto reply = Send(c.method, c.path, c.body, c.headers);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name << ": " << reply->body;
    json body = json::parse(reply->body, nullptr, false);
    EXPECT_EQ(body.value("error", ""), c.error) << c.name << ": " << reply->body;
    EXPECT_FALSE(body.value("errorMessage", "").empty()) << c.name;
  }
  // Looks at the tables themselves, since a partly stored result might not show in any reply.
  for (const char* table :
       {"matches", "match_players", "player_totals", "weekly_totals", "board_values"}) {
    EXPECT_EQ(Rows(table), 0) << table;
  }
  EXPECT_EQ(Rows("accounts"), accounts);
  // The refused ids were not used up.
  EXPECT_EQ(json::parse(PostSigned(good.dump())->body), json({{"stored", true}}));
}

TEST_F(PlayEndpoints, WithoutARoomKeyEveryResultIsRefused) {
  // Replaces the backend that SetUp started, before the player logs in.
  StartWithKey("");
  Player a = NewPlayer("phone-a");
  const std::string body = Result("m-1", kMonday, {Line(a, 1)}).dump();
  // Signing with the empty key matches the configured value exactly and must still fail: an empty
  // setting means no key, not a key of length zero.
  for (const std::string& key : {std::string(""), kRoomKey}) {
    auto reply = PostSigned(body, key);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 403);
  }
  EXPECT_EQ(Rows("matches"), 0);
}

}  // namespace
}  // namespace hf::testing
