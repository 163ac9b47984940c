// One table of store cases, each run on an SQLite file and on a PostgreSQL database: the
// two stores must give the same answers, and several stores on one database (as several
// backend processes would open) the same answers as one.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <ostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "StoreDatabases.h"
#include "services/BackendStore.h"
#include "services/Sha256.h"

namespace hf::testing {
namespace {

using services::BackendStore;
using services::DeviceLogin;
using services::LeaderboardPage;
using services::LeaderboardQuery;
using services::LeaderboardStat;
using services::LoginOutcome;
using services::MatchResult;
using services::PlayerMatchLine;
using services::PlayerStats;
using services::RecordOutcome;

// The first half of the test parameter; it decides which StoreDatabases the test body builds.
enum class StoreKind { Sqlite, Postgres };

// What a case gets: fresh databases of one kind and a way to open stores on them.
class StoreCaseContext {
 public:
  // Keeps a reference only, so the databases must outlive the context.
  explicit StoreCaseContext(StoreDatabases& databases) : databases_(databases) {}
  // Returns the value to give to Open. Opening the same value more than once gives several stores
  // on one database, which is how the cases play several backend processes.
  std::string NewDatabase() { return databases_.Create(); }
  // Opens a store the way the backend program does, from its `--db` value.
  std::unique_ptr<BackendStore> Open(const std::string& db) {
    std::string error;
    auto store = services::OpenBackendStore(db, error);
    // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value. The
    // caller gets the null pointer and has to check it before use.
    EXPECT_TRUE(store) << error;
    return store;
  }
  // Runs SQL on the database directly, past any open store, and returns the resulting column as
  // text. Cases use it both to look at the tables and to alter them, for example to drop one or
  // change the schema version.
  std::vector<std::string> Query(const std::string& db, const std::string& sql) {
    std::vector<std::string> column;
    std::string error;
    EXPECT_TRUE(databases_.Query(db, sql, column, error)) << sql << ": " << error;
    return column;
  }
  StoreDatabases& databases() { return databases_; }

 private:
  StoreDatabases& databases_;
};

// Logs in with account creation allowed, so an unknown device gets an account. A failure is
// recorded against the test, but the case goes on with whatever is in login.
DeviceLogin MustLogin(BackendStore& store, const std::string& device,
                      const std::string& name = "Pixel") {
  DeviceLogin login;
  std::string error;
  EXPECT_EQ(store.LoginWithDevice(device, name, true, login, error), LoginOutcome::Ok) << error;
  return login;
}

void AFreshStoreIsAtTheNewestSchemaAndReopensWithItsData(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  // Declared outside the block so that it survives the first store. The block closes that store
  // before the second one opens, so what the second knows must come from the database.
  std::int64_t account = 0;
  {
    auto store = c.Open(db);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), BackendStore::kSchemaVersion);
    EXPECT_EQ(store->AccountCount(), 0);
    std::string error;
    ASSERT_TRUE(store->SetTitleData("Version", "1.7", error)) << error;
    account = MustLogin(*store, "phone-1").accountId;
  }
  auto reopened = c.Open(db);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->SchemaVersion(), BackendStore::kSchemaVersion);
  // The same device id must lead back to the stored account and not count as new.
  DeviceLogin again = MustLogin(*reopened, "phone-1");
  EXPECT_EQ(again.accountId, account);
  EXPECT_FALSE(again.newlyCreated);
  std::map<std::string, std::string> data;
  std::string error;
  ASSERT_TRUE(reopened->GetTitleData(data, error)) << error;
  EXPECT_EQ(data, (std::map<std::string, std::string>{{"Version", "1.7"}}));
}

// Follows one device through two logins and a second device through its own, then checks which
// session tokens still name an account.
void ALoginFindsOrMakesTheDevicesAccountAndReplacesItsSession(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  // Device ids are the caller's text: quotes, SQL and non-ASCII text are only data.
  const std::string oddDevice = "o'neil\"; DROP TABLE accounts; --\xc3\xa9";
  DeviceLogin first = MustLogin(*store, "phone-1");
  // A different device name with the same id: the id alone decides which account is meant.
  DeviceLogin second = MustLogin(*store, "phone-1", "Pixel 8");
  DeviceLogin other = MustLogin(*store, oddDevice);
  EXPECT_TRUE(first.newlyCreated);
  EXPECT_FALSE(second.newlyCreated);
  EXPECT_EQ(second.accountId, first.accountId);
  EXPECT_TRUE(other.newlyCreated);
  EXPECT_NE(other.accountId, first.accountId);
  EXPECT_EQ(store->AccountCount(), 2);
  // Finding the account again shows that the odd id was stored and is looked up exactly as given.
  EXPECT_EQ(MustLogin(*store, oddDevice).accountId, other.accountId);

  std::string error;
  EXPECT_EQ(store->AccountForSession(first.sessionToken, error), std::nullopt)
      << "a new login replaces the account's previous session";
  // The newest token still works, so the login replaced the session and did not merely end it.
  EXPECT_EQ(store->AccountForSession(second.sessionToken, error), first.accountId);
  // An empty optional is returned both for an unknown token and for a failed lookup, so the error
  // text is what tells the two apart. It must still be empty here.
  EXPECT_EQ(store->AccountForSession("no-such-token", error), std::nullopt);
  EXPECT_EQ(error, "") << "an unknown token is an answer, not a failure";
}

void AnUnknownDeviceWithoutAccountCreationIsNotFound(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  DeviceLogin login;
  std::string error;
  // The false argument forbids making an account. The count that follows shows that the refused
  // login left none behind.
  EXPECT_EQ(store->LoginWithDevice("phone-1", "Pixel", false, login, error),
            LoginOutcome::NoAccount);
  EXPECT_EQ(store->AccountCount(), 0);
  MustLogin(*store, "phone-1");
  // The same call succeeds once the account exists, so the flag matters only for devices that are
  // not yet known.
  EXPECT_EQ(store->LoginWithDevice("phone-1", "Pixel", false, login, error), LoginOutcome::Ok);
  EXPECT_FALSE(login.newlyCreated);
}

void TitleDataIsSetReplacedAndReadVerbatim(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  std::string error;
  // The map starts with an entry that is not in the database, to show that reading clears what was
  // there before.
  std::map<std::string, std::string> data{{"stale", "x"}};
  ASSERT_TRUE(store->GetTitleData(data, error)) << error;
  EXPECT_TRUE(data.empty()) << "the caller's map is replaced, not added to";
  // Version is written twice, so the later 1.7 must replace 1.6 and not add a second entry. Motd
  // carries quotes, SQL and non-ASCII text that must come back byte for byte, and Empty shows that
  // an empty value is still an entry.
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Version", "1.6"},
           {"Motd", "it's \"on\" \xe2\x80\x94 ; DROP TABLE title_data"},
           {"Version", "1.7"},
           {"Empty", ""}}) {
    ASSERT_TRUE(store->SetTitleData(key, value, error)) << error;
  }
  ASSERT_TRUE(store->GetTitleData(data, error)) << error;
  EXPECT_EQ(data, (std::map<std::string, std::string>{
                      {"Empty", ""},
                      {"Motd", "it's \"on\" \xe2\x80\x94 ; DROP TABLE title_data"},
                      {"Version", "1.7"}}));
}

void AStoreWrittenByANewerSchemaIsRefused(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  // Opening once creates the schema, and the temporary store is gone again before the version is
  // changed.
  ASSERT_TRUE(c.Open(db));
  // The statement that sets the version differs between the two kinds of database, so it comes
  // from the databases object. One above the newest known version stands for a database written by
  // a later program.
  c.Query(db, c.databases().SetVersionSql(BackendStore::kSchemaVersion + 1));
  std::string error;
  EXPECT_EQ(services::OpenBackendStore(db, error), nullptr);
  // Null alone would not tell the operator what is wrong, so the message has to name the cause.
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

void SessionsAreKeptOnlyAsHashes(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  auto store = c.Open(db);
  ASSERT_TRUE(store);
  DeviceLogin login = MustLogin(*store, "phone-1");
  // The caller receives the token itself, 64 characters long. The query below reads the table
  // directly and must find one row, holding the SHA-256 of that token and not the token.
  EXPECT_EQ(login.sessionToken.size(), 64u);
  EXPECT_EQ(c.Query(db, "SELECT token_hash FROM sessions"),
            std::vector<std::string>{services::Sha256Hex(login.sessionToken)});
}

// As two backend processes on one database would: each device logs in through both
// stores at once, from several threads, and still ends with one account that both stores
// agree on and that exactly one login created.
void TwoStoresRacingLoginsMakeOneAccountPerDevice(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  auto a = c.Open(db);
  // Both stores are open before any thread starts, so the race is between logins and not between
  // schema set-ups.
  auto b = c.Open(db);
  ASSERT_TRUE(a && b);
  constexpr int kDevices = 20;
  constexpr int kLoginsPerDevice = 4;  // two through each store
  // What one login gave. The outcome starts as Failed, so an attempt that was never made cannot
  // pass for a success.
  struct Attempt {
    LoginOutcome outcome = LoginOutcome::Failed;
    DeviceLogin login;
    std::string error;
  };
  // Every thread writes to its own elements, so the results need no lock and are read after the
  // join.
  std::vector<Attempt> attempts(kDevices * kLoginsPerDevice);
  // Holds the threads back until all have been created; otherwise the first could be done before
  // the last begins.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kLoginsPerDevice; ++t) {
    threads.emplace_back([&, t] {
      // Even threads use the first store and odd ones the second, which gives each device two
      // logins through each.
      BackendStore& store = t % 2 == 0 ? *a : *b;
      while (!go.load()) std::this_thread::yield();
      // All threads go through the devices in the same order, so they tend to meet at the same new
      // device.
      for (int d = 0; d < kDevices; ++d) {
        // Device 2 on thread 3 writes element 2 * 4 + 3 = 11. The checks below use the same
        // formula to gather one device's attempts.
        Attempt& at = attempts[d * kLoginsPerDevice + t];
        at.outcome =
            store.LoginWithDevice("racer-" + std::to_string(d), "Pixel", true, at.login, at.error);
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();

  EXPECT_EQ(a->AccountCount(), kDevices);
  EXPECT_EQ(b->AccountCount(), kDevices);
  for (int d = 0; d < kDevices; ++d) {
    std::set<std::int64_t> ids;
    int created = 0;
    for (int t = 0; t < kLoginsPerDevice; ++t) {
      const Attempt& at = attempts[d * kLoginsPerDevice + t];
      // Losing the race is no reason to fail: a login that finds the account already made by
      // another must still return Ok with that account.
      ASSERT_EQ(at.outcome, LoginOutcome::Ok) << "device " << d << ": " << at.error;
      ids.insert(at.login.accountId);
      created += at.login.newlyCreated ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 1u) << "device " << d;
    EXPECT_EQ(created, 1) << "device " << d;
  }
  // A session opened through one store is known to the other.
  DeviceLogin late = MustLogin(*a, "racer-0");
  std::string error;
  EXPECT_EQ(b->AccountForSession(late.sessionToken, error), late.accountId) << error;
}

// Backend processes starting together on a fresh database migrate it once between them.
void StoresOpeningAFreshDatabaseAtOnceAllSucceed(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  constexpr int kOpeners = 4;
  // One slot per thread for the store and one for its error, so the threads share nothing but the
  // database.
  std::vector<std::unique_ptr<BackendStore>> stores(kOpeners);
  std::vector<std::string> errors(kOpeners);
  std::vector<std::thread> threads;
  for (int i = 0; i < kOpeners; ++i) {
    // Calls OpenBackendStore directly, which keeps each error text for the check after the join.
    threads.emplace_back([&, i] { stores[i] = services::OpenBackendStore(db, errors[i]); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kOpeners; ++i) {
    ASSERT_TRUE(stores[i]) << errors[i];
    EXPECT_EQ(stores[i]->SchemaVersion(), BackendStore::kSchemaVersion);
  }
  DeviceLogin login = MustLogin(*stores[0], "phone-1");
  std::string error;
  // A session made through the first store and found through the last shows that they share one
  // set of tables.
  EXPECT_EQ(stores[kOpeners - 1]->AccountForSession(login.sessionToken, error), login.accountId);
}

// 2027-01-04 00:00 UTC, a Monday.
constexpr std::int64_t kMonday = 1799020800;
// In seconds, like the match end times and week starts it is added to or taken from.
constexpr std::int64_t kWeek = 7 * 24 * 3600;

// Builds one player's line. Deaths and seconds are fixed, so sums follow from the number of lines:
// three lines give 3 deaths, 91.5 human seconds and 36.75 zombie seconds. The nickname is made
// from the account id, so a check can tell whose name came back.
PlayerMatchLine Line(std::int64_t account, std::int64_t kills, std::int64_t infections = 0,
                     std::int64_t roundsWon = 0) {
  PlayerMatchLine p;
  p.accountId = account;
  p.nickname = "player-" + std::to_string(account);
  p.kills = kills;
  p.deaths = 1;
  p.infections = infections;
  p.humanSeconds = 30.5;
  p.zombieSeconds = 12.25;
  p.roundsWon = roundsWon;
  return p;
}

// Map and mode are the same for all matches; the cases vary only the id, the end time and the
// players. The id is what marks two results as the same match.
MatchResult Match(const std::string& id, std::int64_t endedAt, std::vector<PlayerMatchLine> players) {
  MatchResult m;
  m.matchId = id;
  m.map = "Depot";
  m.mode = "infection";
  m.endedAt = endedAt;
  m.players = std::move(players);
  return m;
}

// Treats only Failed as a test error. Duplicate and UnknownAccount are proper answers, which the
// caller compares with what it expects.
RecordOutcome Record(BackendStore& store, const MatchResult& match) {
  std::string error;
  RecordOutcome outcome = store.RecordMatch(match, error);
  EXPECT_NE(outcome, RecordOutcome::Failed) << error;
  return outcome;
}

// The recent argument limits how many matches are listed, not how many are summed into the totals.
PlayerStats Stats(BackendStore& store, std::int64_t account, int recent = 20) {
  PlayerStats stats;
  std::string error;
  EXPECT_TRUE(store.GetPlayerStats(account, recent, stats, error)) << error;
  return stats;
}

// Reads one page of a leaderboard for a caller. An offset pages from the top, while around asks
// for the part of the board near the caller. The week start is passed for all-time boards too,
// where the cases leave it at its default.
LeaderboardPage Board(BackendStore& store, LeaderboardStat stat, bool weekly, std::int64_t caller,
                      std::int64_t offset, int limit, bool around = false,
                      std::int64_t weekStart = kMonday) {
  LeaderboardQuery q;
  q.board = {stat, weekly};
  q.weekStart = weekStart;
  q.caller = caller;
  q.offset = offset;
  q.limit = limit;
  q.aroundCaller = around;
  LeaderboardPage page;
  std::string error;
  EXPECT_TRUE(store.ReadLeaderboard(q, page, error)) << error;
  return page;
}

// Each entry as "rank:account:value".
std::vector<std::string> Ranks(const LeaderboardPage& page) {
  // Turning entries into text lets one comparison check order, rank, account and value together,
  // and a mismatch prints readably.
  std::vector<std::string> out;
  for (const auto& e : page.entries) {
    out.push_back(std::to_string(e.rank) + ":" + std::to_string(e.accountId) + ":" +
                  std::to_string(e.value));
  }
  return out;
}

void AResultIsStoredOnceAndSummedIntoTotalsAndRecentMatches(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  const std::int64_t a = MustLogin(*store, "phone-a").accountId;
  const std::int64_t b = MustLogin(*store, "phone-b").accountId;
  EXPECT_EQ(Record(*store, Match("m1", kMonday + 100, {Line(a, 3, 1, 2), Line(b, 1)})),
            RecordOutcome::Stored);
  // The same match id with very different numbers. If any of it were counted, the totals below
  // would be off by 50.
  MatchResult again = Match("m1", kMonday + 100, {Line(a, 50, 50, 50)});
  EXPECT_EQ(Record(*store, again), RecordOutcome::Duplicate);
  // m2 is recorded before m3 but ends after it, so the list of recent matches shows which of the
  // two orders is used.
  EXPECT_EQ(Record(*store, Match("m2", kMonday + 200, {Line(a, 4, 2, 1)})), RecordOutcome::Stored);
  EXPECT_EQ(Record(*store, Match("m3", kMonday + 150, {Line(a, 0)})), RecordOutcome::Stored);

  // Asks for two recent matches although the account has played three.
  PlayerStats sa = Stats(*store, a, 2);
  EXPECT_EQ(sa.matches, 3);
  // Kills are 3 + 4 + 0 = 7, infections 1 + 2 + 0 = 3 and rounds won 2 + 1 + 0 = 3. The repeated
  // m1 adds nothing.
  EXPECT_EQ(sa.totals.kills, 7);
  EXPECT_EQ(sa.totals.infections, 3);
  EXPECT_EQ(sa.totals.roundsWon, 3);
  EXPECT_EQ(sa.totals.deaths, 3);
  EXPECT_DOUBLE_EQ(sa.totals.humanSeconds, 91.5);
  EXPECT_DOUBLE_EQ(sa.totals.zombieSeconds, 36.75);
  EXPECT_EQ(sa.totals.nickname, "player-" + std::to_string(a));
  ASSERT_EQ(sa.recent.size(), 2u) << "no more than asked for";
  EXPECT_EQ(sa.recent[0].matchId, "m2") << "newest by its end, not by when it came";
  EXPECT_EQ(sa.recent[1].matchId, "m3");
  EXPECT_EQ(sa.recent[0].line.kills, 4);
  EXPECT_EQ(sa.recent[0].map, "Depot");

  PlayerStats sb = Stats(*store, b);
  EXPECT_EQ(sb.matches, 1);
  EXPECT_EQ(sb.totals.kills, 1);
  const std::int64_t fresh = MustLogin(*store, "phone-c").accountId;
  // An account without matches is a successful answer with zero matches, not an error.
  PlayerStats none = Stats(*store, fresh);
  EXPECT_EQ(none.matches, 0);
  EXPECT_TRUE(none.recent.empty());
}

void AResultNamingAnUnknownAccountStoresNothing(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  auto store = c.Open(db);
  ASSERT_TRUE(store);
  const std::int64_t a = MustLogin(*store, "phone-a").accountId;
  std::string error;
  // The first line names a real account and the second an id that no login has made. The good line
  // must not be kept when the other is refused.
  EXPECT_EQ(store->RecordMatch(Match("m1", kMonday, {Line(a, 3), Line(a + 1000, 2)}), error),
            RecordOutcome::UnknownAccount);
  // For this outcome the error text is just the unknown account's id.
  EXPECT_EQ(error, std::to_string(a + 1000));
  for (const char* table :
       {"matches", "match_players", "player_totals", "weekly_totals", "board_values"}) {
    EXPECT_EQ(c.Query(db, std::string("SELECT COUNT(*) FROM ") + table),
              std::vector<std::string>{"0"})
        << table;
  }
  // The refused match id is not used up.
  EXPECT_EQ(Record(*store, Match("m1", kMonday, {Line(a, 3)})), RecordOutcome::Stored);
  EXPECT_EQ(Stats(*store, a).totals.kills, 3);
}

void LeaderboardsRankTiesByAccountPageAndFindTheCaller(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(MustLogin(*store, "p" + std::to_string(i)).accountId);
  // Has an account but is in no match, for the unranked case at the end.
  const std::int64_t outsider = MustLogin(*store, "outsider").accountId;
  // Kills 5, 9, 5, 0, 7, 5; infections the other way round.
  const std::int64_t kills[] = {5, 9, 5, 0, 7, 5};
  std::vector<PlayerMatchLine> lines;
  // Player i wins i rounds and gets 10 - kills infections, so the three boards have different
  // leaders: player 1 for kills, player 5 for wins and player 3 for infections.
  for (int i = 0; i < 6; ++i) lines.push_back(Line(ids[i], kills[i], 10 - kills[i], i));
  ASSERT_EQ(Record(*store, Match("m1", kMonday + 10, lines)), RecordOutcome::Stored);
  auto id = [&](int i) { return std::to_string(ids[i]); };

  // Ties share a rank and are listed by account id.
  LeaderboardPage top = Board(*store, LeaderboardStat::Kills, false, ids[2], 0, 4);
  EXPECT_EQ(Ranks(top), (std::vector<std::string>{"1:" + id(1) + ":9", "2:" + id(4) + ":7",
                                                  "3:" + id(0) + ":5", "3:" + id(2) + ":5"}));
  EXPECT_TRUE(top.more);
  ASSERT_TRUE(top.caller);
  EXPECT_EQ(top.caller->rank, 3);
  EXPECT_EQ(top.caller->value, 5);
  EXPECT_EQ(top.entries[0].nickname, "player-" + id(1));

  // The second page starts with the last of the tie, still at rank 3. The player after it has rank
  // 6, not 4, because five entries are ahead.
  LeaderboardPage rest = Board(*store, LeaderboardStat::Kills, false, ids[2], 4, 4);
  EXPECT_EQ(Ranks(rest), (std::vector<std::string>{"3:" + id(5) + ":5", "6:" + id(3) + ":0"}));
  EXPECT_FALSE(rest.more);

  // Around the caller: half the page above it, read outwards through its ties.
  LeaderboardPage mine = Board(*store, LeaderboardStat::Kills, false, ids[2], 0, 4, true);
  EXPECT_EQ(Ranks(mine), (std::vector<std::string>{"2:" + id(4) + ":7", "3:" + id(0) + ":5",
                                                   "3:" + id(2) + ":5", "3:" + id(5) + ":5"}));
  EXPECT_TRUE(mine.more);
  // The caller is last on the board: two entries above and itself make three, and the page is not
  // filled up with more from above.
  LeaderboardPage last = Board(*store, LeaderboardStat::Kills, false, ids[3], 0, 4, true);
  EXPECT_EQ(Ranks(last), (std::vector<std::string>{"3:" + id(2) + ":5", "3:" + id(5) + ":5",
                                                   "6:" + id(3) + ":0"}))
      << "the last entry has none below it";
  EXPECT_FALSE(last.more);
  // Nobody is above the top player, so the other two places go to those below it.
  LeaderboardPage first = Board(*store, LeaderboardStat::Kills, false, ids[1], 0, 3, true);
  EXPECT_EQ(Ranks(first), (std::vector<std::string>{"1:" + id(1) + ":9", "2:" + id(4) + ":7",
                                                    "3:" + id(0) + ":5"}))
      << "the top entry fills its page from below";
  EXPECT_TRUE(first.more);

  LeaderboardPage wins = Board(*store, LeaderboardStat::Wins, false, ids[3], 0, 1);
  EXPECT_EQ(Ranks(wins), std::vector<std::string>{"1:" + id(5) + ":5"});
  // The caller won 3 rounds and only the players with 5 and 4 are ahead. The caller is reported
  // although the page of one entry does not include it.
  EXPECT_EQ(wins.caller->rank, 3);
  LeaderboardPage infections = Board(*store, LeaderboardStat::Infections, true, ids[3], 0, 1);
  EXPECT_EQ(Ranks(infections), std::vector<std::string>{"1:" + id(3) + ":10"});
  EXPECT_EQ(infections.caller->rank, 1);

  // Someone who never played has no rank, and asking around them gives the top.
  LeaderboardPage unranked = Board(*store, LeaderboardStat::Kills, false, outsider, 0, 3, true);
  EXPECT_FALSE(unranked.caller);
  EXPECT_EQ(unranked.offset, 0);
  EXPECT_EQ(unranked.entries.size(), 3u);
}

void WeeklyBoardsHoldOnlyTheirWeeksMatches(StoreCaseContext& c) {
  auto store = c.Open(c.NewDatabase());
  ASSERT_TRUE(store);
  const std::int64_t a = MustLogin(*store, "phone-a").accountId;
  const std::int64_t b = MustLogin(*store, "phone-b").accountId;
  // Sunday's last second, then Monday's first: two weeks.
  ASSERT_EQ(Record(*store, Match("sun", kMonday - 1, {Line(a, 8), Line(b, 2)})),
            RecordOutcome::Stored);
  ASSERT_EQ(Record(*store, Match("mon", kMonday, {Line(b, 3)})), RecordOutcome::Stored);

  // Reads the earlier week, where b has only its 2 kills from Sunday.
  LeaderboardPage last = Board(*store, LeaderboardStat::Kills, true, b, 0, 10, false, kMonday - kWeek);
  EXPECT_EQ(Ranks(last), (std::vector<std::string>{"1:" + std::to_string(a) + ":8",
                                                   "2:" + std::to_string(b) + ":2"}));
  LeaderboardPage now = Board(*store, LeaderboardStat::Kills, true, a, 0, 10, false, kMonday);
  EXPECT_EQ(Ranks(now), std::vector<std::string>{"1:" + std::to_string(b) + ":3"});
  EXPECT_FALSE(now.caller) << "a has not played this week";
  // The all-time board joins the two weeks: b has 2 + 3 = 5, and a keeps its 8.
  LeaderboardPage allTime = Board(*store, LeaderboardStat::Kills, false, b, 0, 10);
  EXPECT_EQ(Ranks(allTime), (std::vector<std::string>{"1:" + std::to_string(a) + ":8",
                                                      "2:" + std::to_string(b) + ":5"}));
}

// As room servers posting through two backend processes, some sending each result twice:
// every match is stored exactly once and every player's totals are the sum of its
// matches.
void TwoStoresRacingResultsStoreEachMatchOnce(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  auto a = c.Open(db);
  auto b = c.Open(db);
  ASSERT_TRUE(a && b);
  std::vector<std::int64_t> players;
  // The accounts are made before the threads start, so only the results race.
  for (int i = 0; i < 6; ++i) players.push_back(MustLogin(*a, "p" + std::to_string(i)).accountId);
  constexpr int kMatches = 30;
  constexpr int kPosters = 4;  // each match is posted by every one of them
  // One row per poster and one column per match, so no two threads write the same element.
  std::vector<std::vector<RecordOutcome>> outcomes(kPosters, std::vector<RecordOutcome>(kMatches));
  std::vector<std::string> errors(kPosters);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kPosters; ++t) {
    threads.emplace_back([&, t] {
      BackendStore& store = t % 2 == 0 ? *a : *b;
      while (!go.load()) std::this_thread::yield();
      for (int m = 0; m < kMatches; ++m) {
        // Players in a different order each match, every match sharing some of them.
        std::vector<PlayerMatchLine> lines = {Line(players[m % 6], 1),
                                              Line(players[(m + 2) % 6], 1),
                                              Line(players[(m + 3) % 6], 1)};
        // Reverses the order on every second poster for a given match, so the same players reach
        // the two stores in opposite orders. Transactions that locked rows in the order given
        // could then wait for each other, and one of them would fail.
        if ((m + t) % 2) std::swap(lines[0], lines[2]);
        outcomes[t][m] = store.RecordMatch(Match("race-" + std::to_string(m), kMonday, lines),
                                           errors[t]);
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (int m = 0; m < kMatches; ++m) {
    int stored = 0;
    for (int t = 0; t < kPosters; ++t) {
      // A repeat must be answered as a duplicate. A lock conflict that came back as Failed would
      // end the case here.
      ASSERT_NE(outcomes[t][m], RecordOutcome::Failed) << errors[t];
      stored += outcomes[t][m] == RecordOutcome::Stored ? 1 : 0;
    }
    // Four posters send each match, and exactly one of them may be told that it was stored.
    EXPECT_EQ(stored, 1) << "match " << m;
  }
  std::int64_t kills = 0;
  std::vector<std::int64_t> each;
  // Totals are read through b and ranks further down through a, although both took part in the
  // writing.
  for (std::int64_t p : players) each.push_back(Stats(*b, p).totals.kills);
  for (std::int64_t k : each) kills += k;
  EXPECT_EQ(kills, 3 * kMatches);
  // The ranks, kept as counts of each value while the results raced, still agree with
  // the totals.
  for (std::size_t i = 0; i < players.size(); ++i) {
    // A rank is one more than the number of players with strictly more kills. Each player is in
    // three of every six matches, so 30 matches give everyone 15 kills, and all of them share rank
    // 1.
    const auto above = std::count_if(each.begin(), each.end(), [&](auto k) { return k > each[i]; });
    // All matches end at kMonday, so the weekly board has the same values as the all-time one and
    // must give the same ranks.
    for (bool weekly : {false, true}) {
      LeaderboardPage page = Board(*a, LeaderboardStat::Kills, weekly, players[i], 0, 1);
      ASSERT_TRUE(page.caller);
      EXPECT_EQ(page.caller->rank, above + 1) << "player " << i << (weekly ? " weekly" : "");
    }
  }
  // Thirty matches of three players leave 90 rows; a repeat that slipped through would add to
  // them.
  EXPECT_EQ(c.Query(db, "SELECT COUNT(*) FROM match_players"),
            std::vector<std::string>{std::to_string(3 * kMatches)});
}

// A database of the first schema (accounts only) gains the match tables and keeps its
// accounts and sessions.
void AFirstSchemaDatabaseIsMigratedKeepingItsAccounts(StoreCaseContext& c) {
  const std::string db = c.NewDatabase();
  DeviceLogin login;
  {
    // Opening creates the newest schema, and the login gives it an account and a session worth
    // keeping. The store closes at the end of the block, before its tables are dropped.
    auto store = c.Open(db);
    ASSERT_TRUE(store);
    login = MustLogin(*store, "phone-1");
  }
  for (const char* table :
       {"board_values", "weekly_totals", "player_totals", "match_players", "matches"}) {
    c.Query(db, std::string("DROP TABLE ") + table);
  }
  // With the later tables gone, setting the version to 1 makes the next open see an old database
  // and migrate it.
  c.Query(db, c.databases().SetVersionSql(1));
  auto store = c.Open(db);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->SchemaVersion(), BackendStore::kSchemaVersion);
  std::string error;
  EXPECT_EQ(store->AccountForSession(login.sessionToken, error), login.accountId);
  // Storing a result and reading its totals shows that the migrated tables can be used, beyond the
  // version number being right.
  EXPECT_EQ(Record(*store, Match("m1", kMonday, {Line(login.accountId, 2)})),
            RecordOutcome::Stored);
  EXPECT_EQ(Stats(*store, login.accountId).totals.kills, 2);
}

// One row of the table: a case and the name under which it is reported.
struct StoreCase {
  const char* name;
  void (*run)(StoreCaseContext&);
};

// A case runs only if it is listed here. The name becomes part of the test's name, so it must be
// unique and made of letters, digits and underscores, as GoogleTest requires.
const StoreCase kStoreCases[] = {
    {"AFreshStoreIsAtTheNewestSchemaAndReopensWithItsData",
     AFreshStoreIsAtTheNewestSchemaAndReopensWithItsData},
    {"ALoginFindsOrMakesTheDevicesAccountAndReplacesItsSession",
     ALoginFindsOrMakesTheDevicesAccountAndReplacesItsSession},
    {"AnUnknownDeviceWithoutAccountCreationIsNotFound",
     AnUnknownDeviceWithoutAccountCreationIsNotFound},
    {"TitleDataIsSetReplacedAndReadVerbatim", TitleDataIsSetReplacedAndReadVerbatim},
    {"AStoreWrittenByANewerSchemaIsRefused", AStoreWrittenByANewerSchemaIsRefused},
    {"SessionsAreKeptOnlyAsHashes", SessionsAreKeptOnlyAsHashes},
    {"TwoStoresRacingLoginsMakeOneAccountPerDevice", TwoStoresRacingLoginsMakeOneAccountPerDevice},
    {"StoresOpeningAFreshDatabaseAtOnceAllSucceed", StoresOpeningAFreshDatabaseAtOnceAllSucceed},
    {"AResultIsStoredOnceAndSummedIntoTotalsAndRecentMatches",
     AResultIsStoredOnceAndSummedIntoTotalsAndRecentMatches},
    {"AResultNamingAnUnknownAccountStoresNothing", AResultNamingAnUnknownAccountStoresNothing},
    {"LeaderboardsRankTiesByAccountPageAndFindTheCaller",
     LeaderboardsRankTiesByAccountPageAndFindTheCaller},
    {"WeeklyBoardsHoldOnlyTheirWeeksMatches", WeeklyBoardsHoldOnlyTheirWeeksMatches},
    {"TwoStoresRacingResultsStoreEachMatchOnce", TwoStoresRacingResultsStoreEachMatchOnce},
    {"AFirstSchemaDatabaseIsMigratedKeepingItsAccounts",
     AFirstSchemaDatabaseIsMigratedKeepingItsAccounts},
};

// Test names and failure messages show the case, not its bytes.
void PrintTo(const StoreCase& c, std::ostream* os) {
  *os << c.name;
}
// GoogleTest finds PrintTo through the argument's type, so it has to stay in the same namespace as
// StoreKind.
void PrintTo(StoreKind kind, std::ostream* os) {
  *os << (kind == StoreKind::Sqlite ? "SQLite" : "PostgreSQL");
}

class StoreCases : public ::testing::TestWithParam<std::tuple<StoreKind, StoreCase>> {};

// The one test body for all cases. It builds databases of the wanted kind, skips if that kind
// cannot be used here, and then runs the case.
TEST_P(StoreCases, Hold) {
  auto [kind, storeCase] = GetParam();
  // Declared before the context, which refers to it, so it is destroyed after it. Each test has
  // its own object, and no case sees another's databases.
  std::unique_ptr<StoreDatabases> databases;
  if (kind == StoreKind::Sqlite) {
    databases = std::make_unique<SqliteDatabases>();
  } else {
    databases = std::make_unique<PostgresDatabases>();
  }
  // The reason doubles as the answer: empty text means that the databases can be used, and
  // anything else becomes the skip message.
  if (std::string why = databases->Unavailable(); !why.empty()) GTEST_SKIP() << why;
  StoreCaseContext context(*databases);
  storeCase.run(context);
}

// Pairs both kinds with all the cases, so the 14 cases make 28 tests.
INSTANTIATE_TEST_SUITE_P(
    BothStores, StoreCases,
    ::testing::Combine(::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                       ::testing::ValuesIn(kStoreCases)),
    [](const ::testing::TestParamInfo<StoreCases::ParamType>& info) {
      // Gives names such as Sqlite_SessionsAreKeptOnlyAsHashes, so a filter can pick one kind or
      // one case.
      return std::string(std::get<0>(info.param) == StoreKind::Sqlite ? "Sqlite_" : "Postgres_") +
             std::get<1>(info.param).name;
    });

// A PostgreSQL URI is never taken for a file name: an unreachable server is an error
// that says so, and nothing is made on disk.
TEST(BackendStoreKind, APostgresUriIsNeverOpenedAsAFile) {
  testing_support::TempDir dir("store-kind");
  const auto before = std::filesystem::current_path();
  // A URI wrongly taken for a relative path would create its file in the current directory, so the
  // test moves to an empty one where any such file shows up.
  std::filesystem::current_path(dir.path());
  for (const char* db :
       {"postgresql://hordefall@127.0.0.1:1/none", "postgres://hordefall@127.0.0.1:1/none"}) {
    std::string error;
    EXPECT_EQ(services::OpenBackendStore(db, error), nullptr) << db;
    EXPECT_NE(error.find("PostgreSQL"), std::string::npos) << error;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::string error;
  // The word alone does not make a URI: a plain name that begins with "postgresql" is still opened
  // as a file.
  EXPECT_NE(services::OpenBackendStore("postgresql.db", error), nullptr) << error;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "postgresql.db"));
  // The current directory belongs to the whole process, so it is put back for later tests. The
  // checks above are EXPECTs, so a failing one does not skip this line.
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace hf::testing
