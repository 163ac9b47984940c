// A room server that checks room tickets, over real ENet on 127.0.0.1: every Hello
// without a good ticket is turned away with its reason, and a player admitted by its
// ticket plays for that account, which the room's hosted member sees and nobody can
// change.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/NetFixture.h"
#include "net/client/NetworkCallbacks.h"
#include "net/server/HostedMember.h"
#include "services/RoomTicket.h"
#include "services/RoomTicketGate.h"

namespace hf::services {
namespace {

using net::testing::NetOptions;
using net::testing::NetRegistry;

// Runs seven clients against one simulated server, where each client's helloTicket supplies the
// ticket that the server's hello check judges. The first half waits until the clients are either
// in the lobby or disconnected, and compares the refusal reasons. The second half puts the two
// admitted clients in a room, for which the server's hosted-member factory makes an
// AccountWatcher. That member runs its own engine app and room client and records accounts by
// nickname, and the test reads its map through a raw pointer. The check and the factory are
// installed before the clients connect.
constexpr const char* kKey = "this server's key";
constexpr const char* kVersion = "1.0";

// The room's hosted member: keeps the account of every player it is told of.
class AccountWatcher : public net::HostedMember, public net::NetworkCallbacks {
 public:
  // Joining is a chain started here: connecting leads to OnJoinedLobby, which joins room_, and
  // OnJoinedRoom then reads the players. The callbacks are added before connecting so that no step
  // of it is missed.
  explicit AccountWatcher(const net::HostedMemberRequest& request) : room_(request.room) {
    app_ = std::make_unique<engine::App>(testing_support::QuietConfig(
        "member", NetRegistry(), std::string(HF_TEST_ASSETS_DIR) + "/net"));
    net::ClientSettings s;
    s.time = request.time;
    auto connect = request.connect;
    // The connect function is copied out of the request, so the stored lambda does not refer to
    // the constructor's parameter.
    s.connect = [connect](std::string&) { return connect(); };
    client_ = &net::InstallRoomClient(*app_, s);
    client_->AddCallbacks(this);
    client_->ConnectUsingSettings(request.gameVersion);
  }
  // This body runs before app_ is destroyed, while the client can still be told to forget this
  // object.
  ~AccountWatcher() override { client_->RemoveCallbacks(this); }
  void OnJoinedLobby() override { client_->JoinRoom(room_); }
  // Covers the players present at the join; later arrivals come through OnPlayerEnteredRoom. A
  // player who returns under a new nickname gets a second entry.
  void OnJoinedRoom() override {
    for (net::Player* p : client_->PlayerList()) accounts[p->nickName] = p->account;
  }
  void OnPlayerEnteredRoom(net::Player& p) override { accounts[p.nickName] = p.account; }
  // One call is one tick of 0.02 s, whatever time is passed in.
  void Advance(std::int64_t) override { app_->Tick(0.02f); }
  std::int64_t NextDueUs() const override { return INT64_MAX; }
  std::string failure() const override { return ""; }

  std::map<std::string, std::string> accounts;  // by nickname, as first seen

 private:
  std::string room_;
  std::unique_ptr<engine::App> app_;
  net::RoomClient* client_ = nullptr;
};

class Disconnects : public net::NetworkCallbacks {
 public:
  std::vector<std::string> reasons;
  void OnDisconnected(const std::string& reason) override { reasons.push_back(reason); }
};

TEST(RoomTicketEnetTest, OnlyGoodTicketsAreAdmittedAndEachPlayerPlaysForItsAccount) {
  const std::int64_t now = UnixSecondsNow();
  const std::string good = IssueRoomTicket(kKey, 42, now + 600);
  std::string forged = good;
  // The replacement always differs from the old digit and is still lower-case hex, so the ticket
  // fails on its signature and not on its format.
  forged.back() = forged.back() == 'a' ? 'b' : 'a';
  struct Case {
    std::string who, ticket, refusal;  // refusal "": admitted
  };
  // Ada and Bob must stay first: the room part below takes them as clients 0 and 1. Late is signed
  // with the right key, so its expiry alone refuses it.
  const std::vector<Case> cases = {
      {"Ada", good, ""},
      {"Bob", IssueRoomTicket(kKey, 43, now + 600), ""},
      {"Nobody", "", "no ticket"},
      {"Forger", forged, "bad signature"},
      {"Stranger", IssueRoomTicket("another server's key", 44, now + 600), "bad signature"},
      {"Late", IssueRoomTicket(kKey, 45, now - 5), "expired ticket"},
      {"Garbled", "1.46.not-a-time." + std::string(64, 'a'), "malformed ticket"},
  };
  net::SimOptions o = NetOptions(static_cast<int>(cases.size()));
  o.transport = net::SimTransport::Enet;
  net::SimHarness sim(std::move(o));
  ASSERT_TRUE(sim.server());
  sim.server()->SetHelloCheck(RoomTicketGate(kKey));
  AccountWatcher* watcher = nullptr;
  // The returned unique_ptr hands the member over; watcher stays null until a room asks for one.
  sim.server()->SetHostedMembers([&](const net::HostedMemberRequest& r, std::string&) {
    auto m = std::make_unique<AccountWatcher>(r);
    watcher = m.get();
    return std::unique_ptr<net::HostedMember>(std::move(m));
  });

  // Sized once and never grown, because the clients keep pointers to the elements.
  std::vector<Disconnects> disconnects(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    net::RoomClient& c = sim.client(static_cast<int>(i));
    c.SetNickName(cases[i].who);
    c.helloTicket = [t = cases[i].ticket] { return t; };
    c.AddCallbacks(&disconnects[i]);
    c.ConnectUsingSettings(kVersion);
  }
  auto settled = [&] {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const bool admitted = cases[i].refusal.empty();
      if (admitted ? !sim.client(static_cast<int>(i)).InLobby() : disconnects[i].reasons.empty()) return false;
    }
    return true;
  };
  ASSERT_TRUE(sim.RunUntil(settled, 10));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    if (c.refusal.empty()) {
      EXPECT_TRUE(disconnects[i].reasons.empty()) << c.who;
      continue;
    }
    // The wait above needs at least one reason; this also rules out a second disconnect.
    ASSERT_EQ(disconnects[i].reasons.size(), 1u) << c.who;
    EXPECT_EQ(disconnects[i].reasons[0], "the server turned this client away: not admitted: " + c.refusal)
        << c.who;
  }
  // Seven cases less the admitted Ada and Bob leaves five.
  EXPECT_EQ(sim.server()->stats().drops_of(net::DropReason::NotAdmitted), 5u);

  // Ada's room: the member joins after her (she is in its snapshot) and sees Bob join.
  net::RoomClient& ada = sim.client(0);
  net::RoomClient& bob = sim.client(1);
  ada.CreateRoom("R", net::RoomOptions{});
  // watcher is tested before it is used, since the member may not exist yet when the first checks
  // run.
  ASSERT_TRUE(sim.RunUntil([&] { return ada.InRoom() && watcher && watcher->accounts.count("Ada"); }, 10));
  bob.JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return bob.InRoom() && watcher->accounts.count("Bob"); }, 10));
  EXPECT_EQ(watcher->accounts["Ada"], "42");
  EXPECT_EQ(watcher->accounts["Bob"], "43");
  // The players themselves are not told anyone's account.
  for (net::Player* p : bob.PlayerList()) EXPECT_EQ(p->account, "") << p->nickName;
  // A new nickname is still the same account.
  bob.SetNickName("Bobby");
  // The watcher has no callback for a rename, so Bob leaves and joins again to be seen under the
  // new nickname.
  bob.LeaveRoom();
  ASSERT_TRUE(sim.RunUntil([&] { return bob.InLobby(); }, 10));
  bob.JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return bob.InRoom() && watcher->accounts.count("Bobby"); }, 10));
  EXPECT_EQ(watcher->accounts["Bobby"], "43");
}

}  // namespace
}  // namespace hf::services
