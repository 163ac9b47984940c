// A member the server runs itself: it joins its room unseen (not listed, not counted),
// holds the master role while it runs, and hands it to the players when it stops.
#include <gtest/gtest.h>

#include <functional>

#include "NetFixture.h"
#include "RawPeer.h"
#include "net/server/HostedMember.h"

namespace hf::net::testing {
namespace {

// A bare App on the in-process link that joins its room and loads the room's scene.
class TestMember : public HostedMember, public NetworkCallbacks {
 public:
  explicit TestMember(const HostedMemberRequest& request) : room_(request.room) {
    app = std::make_unique<engine::App>(testing_support::QuietConfig(
        "member", NetRegistry(), std::string(HF_TEST_ASSETS_DIR) + "/net"));
    ClientSettings s;
    s.time = request.time;
    auto connect = request.connect;
    s.connect = [connect](std::string&) { return connect(); };
    client = &InstallRoomClient(*app, s);
    client->AddCallbacks(this);
    client->ConnectUsingSettings(request.gameVersion);
  }
  ~TestMember() override {
    client->RemoveCallbacks(this);
    if (gone) *gone = true;
  }
  void OnJoinedLobby() override { client->JoinRoom(room_); }
  void OnJoinedRoom() override {
    client->automaticallySyncScene = true;
    client->LoadLevel("Arena");
  }
  void Advance(std::int64_t) override { app->Tick(0.02f); }
  std::int64_t NextDueUs() const override { return INT64_MAX; }
  std::string failure() const override { return stop; }

  std::unique_ptr<engine::App> app;
  RoomClient* client = nullptr;
  std::string stop;  // set by a test: the member reports this failure
  bool* gone = nullptr;

 private:
  std::string room_;
};

struct HostedRoom {
  SimHarness sim;
  TestMember* member = nullptr;
  bool gone = false;

  explicit HostedRoom(int clients, bool makeMember = true, std::vector<std::string> judged = {})
      : sim(NetOptions(clients)) {
    sim.server()->SetHostedMembers(
        [this, makeMember](const HostedMemberRequest& r, std::string& error) -> std::unique_ptr<HostedMember> {
          if (!makeMember) {
            error = "no member today";
            return nullptr;
          }
          auto m = std::make_unique<TestMember>(r);
          member = m.get();
          m->gone = &gone;
          return m;
        },
        std::move(judged));
    Connect(sim);
  }
  bool MemberInArena() {
    return sim.RunUntil([&] { return member && member->client->InRoom() && member->app->scene().name() == "Arena"; }, 5);
  }
  bool ServerSaid(const std::string& text) const {
    for (const std::string& line : sim.serverLog()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(HostedMemberTest, JoinsUnseenAndIsTheMasterOfItsRoom) {
  HostedRoom h(3);
  Recorder lobby;
  h.sim.client(2).AddCallbacks(&lobby);
  ASSERT_TRUE(Enter(h.sim, 0));
  ASSERT_TRUE(Enter(h.sim, 1));
  ASSERT_TRUE(h.MemberInArena());
  RoomClient& member = *h.member->client;
  EXPECT_TRUE(member.IsMasterClient());
  EXPECT_EQ(member.PlayerList().size(), 2u);  // the players, not itself
  ASSERT_TRUE(h.sim.RunUntil([&] { return lobby.Listed("R") && lobby.Listed("R")->players == 2; }, 2));
  for (int i : {0, 1}) {
    RoomClient& c = h.sim.client(i);
    SCOPED_TRACE(i);
    EXPECT_FALSE(c.IsMasterClient());
    ASSERT_NE(c.MasterClient(), nullptr);
    EXPECT_EQ(c.MasterClient()->actorNumber, kHostedActor);
    EXPECT_EQ(c.PlayerList().size(), 2u);
    EXPECT_EQ(c.CurrentRoom()->playerCount(), 2u);
  }

  // What goes to the master reaches the member, with its sender.
  ControllerView(h.sim.app(1))->RPC("Ping", RpcTarget::MasterClient, {engine::Value("hit")});
  // Only the member writes room properties; a player's write is turned back.
  member.SetRoomProperties({{"Clock", engine::Value(5)}});
  h.sim.client(0).SetRoomProperties({{"Clock", engine::Value(99)}});
  h.sim.RunFor(0.5);
  EXPECT_TRUE(Has(ControllerProbe(*h.member->app)->events, "rpc:hit<Player2"));
  for (int i : {0, 1}) {
    const engine::Value* clock = h.sim.client(i).CurrentRoom()->Get("Clock");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(*clock->get<std::int32_t>(), 5);
  }

  // A player leaving takes nothing from the member; the others still follow it.
  h.sim.client(0).LeaveRoom();
  h.sim.RunFor(0.5);
  EXPECT_EQ(h.sim.client(1).MasterClient()->actorNumber, kHostedActor);
  EXPECT_TRUE(member.IsMasterClient());
}

// Judged calls reach the member first and go on only as it says, with their sender kept;
// other calls go their way at once.
TEST(HostedMemberTest, JudgedCallsReachTheirTargetsOnlyWhenTheMemberPassesThem) {
  HostedRoom h(3, true, {"Ping"});
  for (int i : {0, 1, 2}) ASSERT_TRUE(Enter(h.sim, i));
  ASSERT_TRUE(h.MemberInArena());
  std::vector<std::string> judged;
  h.member->client->judge = [&](const JudgedCall& call) {
    const std::string* text = call.args.empty() ? nullptr : call.args[0].get<std::string>();
    judged.push_back((text ? *text : "?") + "<" + (call.sender ? call.sender->nickName : "?") + ">" +
                     (call.targetPlayer ? call.targetPlayer->nickName : "-"));
    return text && *text != "bad";
  };
  NetworkView& view = *ControllerView(h.sim.app(0));
  view.RPC("Ping", RpcTarget::Others, {engine::Value("ok")});
  view.RPC("Ping", RpcTarget::Others, {engine::Value("bad")});
  Player* third = h.sim.client(0).PlayerListOthers().back();
  view.RPC("Ping", *third, {engine::Value("to-one")});
  view.RPC("Add", RpcTarget::Others, {engine::Value(1), engine::Value(2.0f), engine::Value(engine::Vector3(0))});
  h.sim.RunFor(0.5);

  EXPECT_EQ(judged, (std::vector<std::string>{"ok<Player1>-", "bad<Player1>-", "to-one<Player1>Player3"}));
  for (int i : {1, 2}) {
    const auto& ev = ControllerProbe(h.sim.app(i))->events;
    SCOPED_TRACE(i);
    EXPECT_TRUE(Has(ev, "rpc:ok<Player1"));  // the sender is the player, not the member
    EXPECT_FALSE(Has(ev, "rpc:bad<Player1"));
    EXPECT_TRUE(Has(ev, "add:3"));
    EXPECT_EQ(Has(ev, "rpc:to-one<Player1"), i == 2);
  }
  // The member's own copy gets what was passed to everyone, like any other member.
  EXPECT_TRUE(Has(ControllerProbe(*h.member->app)->events, "rpc:ok<Player1"));
  EXPECT_FALSE(Has(ControllerProbe(*h.member->app)->events, "rpc:bad<Player1"));
  EXPECT_EQ(h.sim.server()->stats().callsJudged, 3u);
  EXPECT_EQ(h.sim.server()->stats().callsTurnedDown, 1u);
}

// Verdicts, removals and holds are the member's alone: a player that answers for its own
// held call (or any other), removes another or holds its streams is refused, and nothing
// changes.
TEST(HostedMemberTest, APlayerCannotPassAHeldCallOrRemoveAnother) {
  HostedRoom h(2, true, {"Ping"});
  for (int i : {0, 1}) ASSERT_TRUE(Enter(h.sim, i));
  ASSERT_TRUE(h.MemberInArena());
  h.member->client->judge = [](const JudgedCall&) { return false; };
  RawPeer raw(*h.sim.loopback(), kSimServerAddress);
  auto until = [&](const std::function<bool()>& done) {
    return h.sim.RunUntil([&] {
      raw.Poll();
      return done();
    }, 2);
  };
  ASSERT_TRUE(until([&] { return raw.connected; }));
  raw.Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "Forger"});
  raw.Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
  ASSERT_TRUE(until([&] { return raw.Count(Op::RoomJoined) == 1; }));
  raw.Send(Op::Rpc, RpcMsg{1, "Ping", RpcTarget::Others, 0, {engine::Value("forged")}});
  for (std::uint32_t id = 1; id <= 4; ++id) raw.Send(Op::Verdict, VerdictMsg{id, true});
  raw.Send(Op::RemovePlayer, RemovePlayerMsg{h.sim.client(0).LocalPlayer().actorNumber, "gone"});
  raw.Send(Op::HoldStream, HoldStreamMsg{h.sim.client(0).LocalPlayer().actorNumber, true, 0, {}});
  ASSERT_TRUE(until([&] { return raw.Count(Op::Error) >= 6; }));
  h.sim.RunFor(0.3);
  for (const ErrorMsg& e : raw.All<ErrorMsg>(Op::Error)) {
    EXPECT_TRUE(e.op == static_cast<std::uint8_t>(Op::Verdict) || e.op == static_cast<std::uint8_t>(Op::RemovePlayer) ||
                e.op == static_cast<std::uint8_t>(Op::HoldStream));
    EXPECT_EQ(e.code, ErrorCode::NotAllowed);
  }
  EXPECT_TRUE(h.sim.client(0).InRoom());
  for (int i : {0, 1}) EXPECT_FALSE(Has(ControllerProbe(h.sim.app(i))->events, "rpc:forged<Forger"));
  EXPECT_EQ(h.sim.server()->stats().callsTurnedDown, 1u);
}

// With a Hello check, each player's account reaches the member (for the players already
// there when it joins, for later joiners, and again for a player taking its kept slot
// back); the member itself is never asked for a ticket, and the players see no accounts.
TEST(HostedMemberTest, TheMemberIsToldTheAccountOfEveryPlayerItIsSent) {
  SimHarness sim(NetOptions(2));
  sim.server()->SetHelloCheck([](const std::string& ticket) {
    return ticket.empty() ? HelloAdmission{false, "", "no ticket"} : HelloAdmission{true, "acct-" + ticket, ""};
  });
  TestMember* member = nullptr;
  sim.server()->SetHostedMembers([&](const HostedMemberRequest& r, std::string&) -> std::unique_ptr<HostedMember> {
    auto m = std::make_unique<TestMember>(r);
    member = m.get();
    return m;
  });
  sim.client(0).helloTicket = [] { return std::string("a"); };
  sim.client(1).helloTicket = [] { return std::string("b"); };
  Connect(sim);
  auto accountOf = [&](const std::string& nickname) -> std::string {
    for (Player* p : member->client->PlayerList()) {
      if (p->nickName == nickname) return p->account;
    }
    return "(not there)";
  };
  RoomOptions options;
  options.playerTtlMs = 5000;
  sim.client(0).CreateRoom("R", options);
  ASSERT_TRUE(sim.RunUntil([&] { return member && member->client->InRoom(); }, 2));
  sim.client(1).JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InRoom() && accountOf("Player2") != "(not there)"; }, 2));
  EXPECT_EQ(accountOf("Player1"), "acct-a");  // in the member's join snapshot
  EXPECT_EQ(accountOf("Player2"), "acct-b");  // joined after it
  for (Player* p : sim.client(1).PlayerList()) EXPECT_EQ(p->account, "") << p->nickName;

  sim.client(1).LeaveRoom(/*becomeInactive=*/true);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InLobby(); }, 2));
  sim.client(1).JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InRoom(); }, 2));
  sim.RunFor(0.2);
  EXPECT_EQ(sim.client(1).LocalPlayer().actorNumber, 2) << "the kept slot was taken back";
  EXPECT_EQ(accountOf("Player2"), "acct-b");
}

// Each way a member can stop: the room goes on with the lowest player as its master, and
// the server's log says why.
TEST(HostedMemberTest, WhenTheMemberStopsThePlayersTakeTheMasterRole) {
  struct Case {
    const char* name;
    std::function<void(TestMember&)> stop;
    const char* logged;
  } cases[] = {
      {"reports a failure", [](TestMember& m) { m.stop = "lost its scene"; }, "stopped: lost its scene"},
      {"leaves the room", [](TestMember& m) { m.client->LeaveRoom(); }, "stopped: it left the room"},
      {"disconnects", [](TestMember& m) { m.client->Disconnect(); }, "stopped: it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostedRoom h(2);
    ASSERT_TRUE(Enter(h.sim, 0));
    ASSERT_TRUE(Enter(h.sim, 1));
    ASSERT_TRUE(h.MemberInArena());
    c.stop(*h.member);
    ASSERT_TRUE(h.sim.RunUntil([&] { return h.sim.client(1).MasterClient()->nickName == "Player1"; }, 2));
    EXPECT_TRUE(h.sim.client(0).IsMasterClient());
    EXPECT_FALSE(h.sim.client(1).IsMasterClient());
    EXPECT_TRUE(h.ServerSaid(c.logged));
    EXPECT_EQ(h.sim.server()->hostedCount(), 0u);
    EXPECT_TRUE(h.gone);
    // The room is the players' own again: the master writes room properties.
    h.sim.client(0).SetRoomProperties({{"Clock", engine::Value(1)}});
    ASSERT_TRUE(h.sim.RunUntil([&] { return h.sim.client(1).CurrentRoom()->Get("Clock") != nullptr; }, 2));
  }
}

TEST(HostedMemberTest, ARoomWithoutItsMemberStartsWithTheCreatorAsMaster) {
  HostedRoom h(2, /*makeMember=*/false);
  ASSERT_TRUE(Enter(h.sim, 0));
  ASSERT_TRUE(h.sim.RunUntil([&] { return h.sim.client(0).IsMasterClient(); }, 2));
  EXPECT_TRUE(h.ServerSaid("no hosted member: no member today"));
}

TEST(HostedMemberTest, AnEmptiedRoomIsKeptAWhileThenTheMemberGoesWithIt) {
  HostedRoom h(1);
  ASSERT_TRUE(Enter(h.sim, 0));
  ASSERT_TRUE(h.MemberInArena());
  h.sim.client(0).LeaveRoom();
  const double keep = static_cast<double>(ServerLimits{}.emptyHostedRoomKeepUs) / 1e6;
  h.sim.RunFor(keep - 1);
  EXPECT_FALSE(h.gone);
  EXPECT_EQ(h.sim.server()->roomCount(), 1u);
  EXPECT_EQ(h.sim.server()->hostedCount(), 1u);
  ASSERT_TRUE(h.sim.RunUntil([&] { return h.gone; }, 2));
  EXPECT_EQ(h.sim.server()->roomCount(), 0u);
  EXPECT_EQ(h.sim.server()->hostedCount(), 0u);
  h.sim.RunFor(0.5);
  EXPECT_EQ(h.sim.server()->peerCount(), 1u);  // the player's connection alone
}

TEST(HostedMemberTest, AKeptEmptyRoomClosesAsSoonAsItsMemberStops) {
  HostedRoom h(1);
  ASSERT_TRUE(Enter(h.sim, 0));
  ASSERT_TRUE(h.MemberInArena());
  h.sim.client(0).LeaveRoom();
  h.sim.RunFor(1);
  ASSERT_EQ(h.sim.server()->roomCount(), 1u);
  h.member->stop = "lost its scene";
  ASSERT_TRUE(h.sim.RunUntil([&] { return h.sim.server()->roomCount() == 0; }, 1));
  EXPECT_EQ(h.sim.server()->hostedCount(), 0u);
}

}  // namespace
}  // namespace hf::net::testing
