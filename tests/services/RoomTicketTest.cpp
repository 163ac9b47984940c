// Room tickets as the backend signs them and a room server reads them, the key files
// both sides read, and the login reply that carries a ticket only when the backend has a
// key.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "BackendFixture.h"
#include "services/BackendClient.h"
#include "services/RoomTicket.h"
#include "services/SharedKey.h"
#include "support/QuietApp.h"
#include "support/TempDir.h"

namespace hf::services {
namespace {

// Checks tickets against a fixed clock, reads key files from a scratch folder, and logs in at a
// running backend with and without a room key. The ticket cases start from one good ticket and
// change one part at a time, so the verdict shows which check caught it. The login test follows a
// ticket from the raw reply through the game's client to the function that hands it to the room
// network, and uses the real clock.
constexpr const char* kKey = "the room network's key";
constexpr std::int64_t kNow = 1'800'000'000;

// A ticket reads version, account, expiry and signature, joined by dots: here 1.42.1800000060 and
// then 64 lower-case hex digits.
TEST(RoomTicketTest, OnlyAnUntouchedUnexpiredTicketOfThisKeyIsValid) {
  const std::string good = IssueRoomTicket(kKey, 42, kNow + 60);
  // The signature of the good ticket, put behind altered fields below to show that it covers the
  // account and the expiry.
  const std::string sig = good.substr(good.rfind('.') + 1);
  std::string flipped = good;
  // The new digit always differs from the old one and is still valid hex, so the verdict is
  // BadSignature and not Malformed.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  struct Case {
    std::string what, ticket;
    std::int64_t now;
    TicketVerdict verdict;
  };
  // The cases also fix the order of the checks. Format comes first: account zero is Malformed
  // although its signature is right. The signature comes before the expiry: a ticket both expired
  // and forged is BadSignature. The expiry second itself still counts, so kNow + 60 is Valid and
  // kNow + 61 is Expired.
  const Case cases[] = {
      {"fresh", good, kNow, TicketVerdict::Valid},
      {"in its last second", good, kNow + 60, TicketVerdict::Valid},
      {"a second late", good, kNow + 61, TicketVerdict::Expired},
      {"none", "", kNow, TicketVerdict::Missing},
      {"another account, same signature", "1.43." + std::to_string(kNow + 60) + "." + sig, kNow,
       TicketVerdict::BadSignature},
      {"a later expiry, same signature", "1.42." + std::to_string(kNow + 6000) + "." + sig, kNow,
       TicketVerdict::BadSignature},
      {"a changed signature", flipped, kNow, TicketVerdict::BadSignature},
      {"another server's key", IssueRoomTicket("another key", 42, kNow + 60), kNow,
       TicketVerdict::BadSignature},
      {"expired and forged", IssueRoomTicket("another key", 42, kNow - 1), kNow,
       TicketVerdict::BadSignature},
      {"another format", "2" + good.substr(1), kNow, TicketVerdict::Malformed},
      {"a part missing", "1.42." + sig, kNow, TicketVerdict::Malformed},
      {"a part too many", "1.42.7." + std::to_string(kNow + 60) + "." + sig, kNow,
       TicketVerdict::Malformed},
      {"a leading zero", "1.042." + std::to_string(kNow + 60) + "." + sig, kNow,
       TicketVerdict::Malformed},
      {"a signed account", "1.-42." + std::to_string(kNow + 60) + "." + sig, kNow,
       TicketVerdict::Malformed},
      {"account zero", IssueRoomTicket(kKey, 0, kNow + 60), kNow, TicketVerdict::Malformed},
      {"upper-case hex", "1.42." + std::to_string(kNow + 60) + "." + std::string(64, 'A'), kNow,
       TicketVerdict::Malformed},
      {"a short signature", good.substr(0, good.size() - 1), kNow, TicketVerdict::Malformed},
      {"not a ticket at all", "hello", kNow, TicketVerdict::Malformed},
      {"far too long", good + std::string(200, '0'), kNow, TicketVerdict::Malformed},
  };
  for (const Case& c : cases) {
    TicketCheck check = CheckRoomTicket(kKey, c.ticket, c.now);
    EXPECT_EQ(check.verdict, c.verdict) << c.what << ": " << TicketVerdictText(check.verdict);
    // A refused ticket must yield account 0, even where its text names account 42 and it has
    // merely expired.
    EXPECT_EQ(check.accountId, c.verdict == TicketVerdict::Valid ? 42 : 0) << c.what;
  }
}

TEST(SharedKeyTest, AKeyFileIsReadWithoutItsLineBreakAndAnEmptyOneIsRefused) {
  testing_support::TempDir dir("shared-key");
  // Binary mode keeps the line breaks as given, which the "\r\n" case needs. The temporary stream
  // closes at the end of its statement, so the text is on disk before the path is returned.
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  };
  std::string error;
  EXPECT_EQ(ReadSharedKey(write("echo", "s3cret\n"), error), "s3cret");
  EXPECT_EQ(ReadSharedKey(write("printf", "s3cret"), error), "s3cret");
  EXPECT_EQ(ReadSharedKey(write("windows", "s3cret\r\n"), error), "s3cret");
  // No bytes, nothing but white space, no such file, and a folder in place of a file.
  for (const auto& file : {write("empty", ""), write("blank", " \n\n"), dir / "missing", dir.path()}) {
    // Cleared so that the message checked below comes from this file and not from the one before.
    error.clear();
    EXPECT_FALSE(ReadSharedKey(file, error)) << file;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  }
}

class TicketBackend : public testing::BackendFixture {
 protected:
  // Left empty so that the test itself starts the backend, with the options it needs.
  void SetUp() override {}
};

TEST_F(TicketBackend, ALoginCarriesATicketForItsAccountOnlyWhenTheBackendHasAKey) {
  Start(BackendServer::DefaultLimits(), BackendServerOptions{.roomKey = kKey, .ticketLifetimeSeconds = 600});
  auto reply = Login("device-1");
  ASSERT_TRUE(reply);
  ASSERT_EQ(reply->status, 200) << reply->body;
  auto body = nlohmann::json::parse(reply->body);
  const std::int64_t account = body.at("accountId").get<std::int64_t>();
  ASSERT_TRUE(body.contains("sessionToken"));
  const std::string ticket = body.at("roomTicket").get<std::string>();
  TicketCheck check = CheckRoomTicket(kKey, ticket, UnixSecondsNow());
  EXPECT_EQ(check.verdict, TicketVerdict::Valid);
  EXPECT_EQ(check.accountId, account);
  // The ticket was issued for 600 seconds at or before this moment, so 601 seconds from now is
  // past its expiry.
  EXPECT_EQ(CheckRoomTicket(kKey, ticket, UnixSecondsNow() + 601).verdict, TicketVerdict::Expired);

  // The game's client keeps it for the room network.
  engine::App app(testing_support::QuietConfig("phone"));
  BackendClientSettings s;
  s.baseUrl = backend().url();
  s.titleId = "hordefall";
  s.waitForReplies = true;
  BackendClient& client = InstallBackendClient(app, s);
  std::function<std::string()> ticketOf = RoomTicketOf(app);
  // The same function is called again after the login and then gives the ticket, so it must look
  // the ticket up when called and not when made.
  EXPECT_EQ(ticketOf(), "");
  LoginResult result;
  // The same device as the login above, so the account must be the same too.
  client.LoginWithAndroidDeviceID("Pixel", "device-1", true, [&](const LoginResult& r) { result = r; },
                                  [](const BackendError& e) { FAIL() << e.GenerateErrorReport(); });
  client.Pump();
  EXPECT_EQ(result.accountId, account);
  EXPECT_EQ(CheckRoomTicket(kKey, result.roomTicket, UnixSecondsNow()).accountId, account);
  EXPECT_EQ(ticketOf(), result.roomTicket);

  Restart();  // no key: the same login, and no ticket
  reply = Login("device-1");
  ASSERT_TRUE(reply);
  body = nlohmann::json::parse(reply->body);
  // The account number outlives the restart, so the missing ticket comes from the missing key and
  // not from a new account.
  EXPECT_EQ(body.at("accountId").get<std::int64_t>(), account);
  EXPECT_FALSE(body.contains("roomTicket")) << reply->body;
}

}  // namespace
}  // namespace hf::services
