// A member the server runs itself: it joins its room unseen (not listed, not counted),
// holds the master role while it runs, and hands it to the players when it stops.
#include <gtest/gtest.h>

#include <functional>

#include "NetFixture.h"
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

  explicit HostedRoom(int clients, bool makeMember = true) : sim(NetOptions(clients)) {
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
        });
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

TEST(HostedMemberTest, TheMemberGoesWithItsRoom) {
  HostedRoom h(1);
  ASSERT_TRUE(Enter(h.sim, 0));
  ASSERT_TRUE(h.MemberInArena());
  h.sim.client(0).LeaveRoom();
  ASSERT_TRUE(h.sim.RunUntil([&] { return h.gone; }, 2));
  EXPECT_EQ(h.sim.server()->roomCount(), 0u);
  EXPECT_EQ(h.sim.server()->hostedCount(), 0u);
  h.sim.RunFor(0.5);
  EXPECT_EQ(h.sim.server()->peerCount(), 1u);  // the player's connection alone
}

}  // namespace
}  // namespace hf::net::testing
