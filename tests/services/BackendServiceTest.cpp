// The backend over HTTP on loopback with its SQLite store: device login, title data,
// refused requests, restarts, concurrent logins, and what its log lines may show.
#include <httplib.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "BackendFixture.h"
#include "services/BackendProtocol.h"
#include "services/BackendStore.h"
#include "services/Sha256.h"

namespace hf::testing {
namespace {

using nlohmann::json;
using services::protocol::kLoginWithDevicePath;
using services::protocol::kTitleDataPath;

json Body(const httplib::Result& r) {
  // Parsing without exceptions turns a bad body into a discarded value, which a caller can test
  // with is_object(). The result must hold a response, because it is dereferenced unchecked.
  return json::parse(r->body, nullptr, false);
}

TEST_F(BackendFixture, ADeviceLoginCreatesOneAccountAndReadsTheTitleData) {
  std::string error;
  ASSERT_TRUE(backend().store().SetTitleData("Version", "1.6", error)) << error;

  auto first = Login("device-a");
  ASSERT_TRUE(first);
  ASSERT_EQ(first->status, 200) << first->body;
  json a = Body(first);
  EXPECT_TRUE(a["newlyCreated"].get<bool>());
  // Kept until the end of the test, where it must have stopped working after the second login.
  std::string token = a["sessionToken"];
  EXPECT_EQ(token.size(), 64u);

  auto again = Login("device-a");
  ASSERT_EQ(again->status, 200);
  json b = Body(again);
  EXPECT_FALSE(b["newlyCreated"].get<bool>());
  EXPECT_EQ(b["accountId"], a["accountId"]);
  EXPECT_NE(b["sessionToken"], a["sessionToken"]) << "every login opens a new session";
  EXPECT_EQ(backend().store().AccountCount(), 1);

  auto data = TitleData(b["sessionToken"]);
  ASSERT_EQ(data->status, 200);
  // The whole object is compared, so an extra key would fail as well as a wrong value.
  EXPECT_EQ(Body(data)["data"], (json{{"Version", "1.6"}}));
  // The session a later login replaced is no longer valid.
  EXPECT_EQ(TitleData(token)->status, 401);
}

TEST_F(BackendFixture, AnUnknownDeviceWithoutAccountCreationIsNotFound) {
  auto r = Login("device-new", /*create=*/false);
  ASSERT_EQ(r->status, 404);
  EXPECT_EQ(Body(r)["error"], "AccountNotFound");
  EXPECT_EQ(backend().store().AccountCount(), 0);
}

TEST_F(BackendFixture, MalformedRequestsGetAJsonErrorAndChangeNothing) {
  std::string error;
  ASSERT_TRUE(backend().store().SetTitleData("Version", "1.5", error));
  // One account exists before the bad requests, so the count of 1 at the end shows that none was
  // added and none was lost.
  ASSERT_EQ(Login("existing")->status, 200);

  // The cases built from this body differ from it in a single field, so a refusal can be put down
  // to that field.
  json valid{{"titleId", "hordefall"},
             {"deviceName", "Pixel"},
             {"deviceId", "d1"},
             {"createAccount", true}};
  auto without = [&](const char* key) {
    json j = valid;
    j.erase(key);
    return j.dump();
  };
  auto with = [&](const char* key, json value) {
    json j = valid;
    j[key] = std::move(value);
    return j.dump();
  };
  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  // Two limits are told apart here: 200 characters are too many for a deviceId but the body still
  // gets parsed, giving 400, while a 5000 character name makes the body itself too large, giving
  // 413.
  const Case cases[] = {
      {"not JSON", "{\"deviceId\": ", 400},
      {"a JSON array", "[1, 2]", 400},
      {"no deviceId", without("deviceId"), 400},
      {"no titleId", without("titleId"), 400},
      {"deviceId not a string", with("deviceId", 42), 400},
      {"empty deviceId", with("deviceId", ""), 400},
      {"deviceId too long", with("deviceId", std::string(200, 'x')), 400},
      {"createAccount not a bool", with("createAccount", "yes"), 400},
      {"a body over the limit", with("deviceName", std::string(5000, 'n')), 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = Post(kLoginWithDevicePath, c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    json body = Body(r);
    // Must stop the test on failure: indexing a discarded value or an array with a string key
    // would throw.
    ASSERT_TRUE(body.is_object()) << r->body;
    EXPECT_TRUE(body["error"].is_string());
    EXPECT_TRUE(body["errorMessage"].is_string());
  }
  // Title data without a valid session.
  for (const std::string& token : {std::string(), std::string("not-a-session")}) {
    httplib::Client c(backend().url());
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    auto r = c.Get(kTitleDataPath, headers);
    EXPECT_EQ(r->status, 401);
    EXPECT_EQ(Body(r)["error"], "NotAuthenticated");
  }
  EXPECT_EQ(backend().store().AccountCount(), 1);
  std::map<std::string, std::string> data;
  ASSERT_TRUE(backend().store().GetTitleData(data, error));
  EXPECT_EQ(data, (std::map<std::string, std::string>{{"Version", "1.5"}}));
}

TEST_F(BackendFixture, ARestartKeepsAccountsAndTitleData) {
  std::string error;
  ASSERT_TRUE(backend().store().SetTitleData("Version", "1.7", error));
  json before = Body(Login("phone-1"));
  // The old host is destroyed before the new one opens the same file, so what is read afterwards
  // comes from disk and not from memory.
  Restart();
  EXPECT_EQ(backend().store().SchemaVersion(), services::BackendStore::kSchemaVersion);
  json after = Body(Login("phone-1"));
  EXPECT_FALSE(after["newlyCreated"].get<bool>());
  EXPECT_EQ(after["accountId"], before["accountId"]);
  EXPECT_EQ(Body(TitleData(after["sessionToken"]))["data"]["Version"], "1.7");
}

TEST(BackendStore, RefusesAFileWrittenByANewerSchema) {
  TempDir dir("backend-schema");
  auto file = dir.path() / "future.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  std::string pragma =
      "PRAGMA user_version = " + std::to_string(services::BackendStore::kSchemaVersion + 1);
  ASSERT_EQ(sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before the store opens the file, so the refusal cannot come from a second open
  // connection.
  sqlite3_close(db);
  std::string error;
  EXPECT_EQ(services::BackendStore::Open(file, error), nullptr);
  EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(BackendFixture, ConcurrentLoginsCreateOneAccountPerDevice) {
  constexpr int kDevices = 50;
  // Each thread writes only to its own index and the vectors never grow, so no lock is needed. The
  // join below makes the results visible to the main thread.
  std::vector<std::string> tokens(2 * kDevices);
  std::vector<int> statuses(2 * kDevices, 0);
  std::vector<std::thread> threads;
  // Each device logs in twice at the same moment.
  for (int i = 0; i < 2 * kDevices; ++i) {
    threads.emplace_back([&, i] {
      // With 50 devices, threads 3 and 53 both log in as device-3, so two requests compete to
      // create the same account.
      auto r = Login("device-" + std::to_string(i % kDevices));
      // A request without a response leaves its status at 0, which the check after the join
      // reports with the login's number.
      if (!r) return;
      statuses[i] = r->status;
      if (r->status == 200) tokens[i] = Body(r)["sessionToken"];
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 2 * kDevices; ++i) EXPECT_EQ(statuses[i], 200) << "login " << i;
  EXPECT_EQ(backend().store().AccountCount(), kDevices);
  // A set drops duplicates, so its size is 100 only if all tokens differ. Slots left empty by
  // failed logins would collapse into one and fail here too.
  EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), tokens.size())
      << "every login has a token of its own";
}

TEST_F(BackendFixture, LogLinesNeverShowTokensOrDeviceIdentifiers) {
  const std::string device = "3f2a9c0e7b514d6e";
  json login = Body(Login(device));
  Login("");  // refused, and logged or not, still without a secret
  std::string token = login["sessionToken"];
  // A copy taken under the fixture's lock, so the server may go on logging while the lines are
  // searched.
  std::vector<std::string> lines = LogLines();
  bool sawLogin = false;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(device), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    // Without this the test would also pass if nothing were logged. One matching line is enough.
    sawLogin |= line.find(services::Fingerprint(device)) != std::string::npos;
  }
  EXPECT_TRUE(sawLogin) << "the login is logged under the device's fingerprint";
  // The store keeps only the token's hash.
  sqlite3* db = nullptr;
  // The local db hides the fixture's method of that name, hence this->. It is a second connection
  // to the file, used while the host is still running.
  ASSERT_EQ(sqlite3_open(this->db().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT token_hash FROM sessions", -1, &stmt, nullptr),
            SQLITE_OK);
  // The login with an empty identifier was refused, so the first row belongs to the session opened
  // above.
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  // The text belongs to the statement and is gone after sqlite3_finalize, so it has to be compared
  // first.
  EXPECT_EQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
            services::Sha256Hex(token));
  // The statement goes before the connection, because sqlite3_close refuses to close while a
  // prepared statement is left.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST(Sha256, MatchesTheStandardVectors) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The last input covers a message of many blocks: 1000 bytes plus at least 9 of padding and
  // length fill 16 blocks of 64.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padded block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
  };
  for (const Case& c : cases) EXPECT_EQ(services::Sha256Hex(c.input), c.digest) << c.input.size();
}

}  // namespace
}  // namespace hf::testing
