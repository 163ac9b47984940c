// The server decides who may do what: forged operations from a hand-driven peer are
// refused with an Error to that peer and reach nobody; garbage gets a peer dropped.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetFixture.h"
#include "RawPeer.h"

namespace hf::net::testing {
namespace {

using engine::Value;

// Two harness clients share room "R" with one NetPlayer each, and a third member, the raw peer,
// speaks the protocol by hand so that it can send what a real client would not. The tests count on
// client 0 entering first: they take it to be actor 1, the master, and the owner of view 1001.
struct AuthorityFixture : ::testing::Test {
  SimHarness sim{NetOptions(2)};
  std::unique_ptr<RawPeer> raw;
  std::int32_t rawActor = 0;

  // Order matters here: both objects must exist before the raw peer joins, because the count of
  // two Instantiated messages below depends on it.
  void SetUp() override {
    ASSERT_TRUE(Enter(sim, 0));
    ASSERT_TRUE(Enter(sim, 1));
    sim.client(0).Instantiate("NetPlayer", {}, engine::IdentityRotation());
    sim.client(1).Instantiate("NetPlayer", {}, engine::IdentityRotation());
    ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 2; }, 2));
    raw = std::make_unique<RawPeer>(*sim.loopback(), kSimServerAddress);
    // Gives the connection time to come up before the first message is sent on it.
    Run(0.1);
    raw->Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "Raw"});
    raw->Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
    Run(0.2);
    auto joined = raw->All<RoomJoinedMsg>(Op::RoomJoined);
    ASSERT_EQ(joined.size(), 1u);
    rawActor = joined[0].localActor;
    EXPECT_EQ(raw->Count(Op::Instantiated), 2u);  // the cached objects follow the snapshot
    // Starts the tests from an empty record, so their error counts and property messages come only
    // from what they send themselves.
    raw->received.clear();
  }
  // Polls the raw peer after every 20 ms step, so replies and a disconnect are seen as they
  // happen; Run(0.2) makes about ten steps.
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 0.02) {
      sim.Step();
      raw->Poll();
    }
  }
  // Counts the refusals that name this operation since SetUp cleared the record. The count is
  // cumulative, so a caller that sends an operation twice has to compare before and after.
  std::size_t ErrorsFor(Op op) const {
    auto errors = raw->All<ErrorMsg>(Op::Error);
    return std::count_if(errors.begin(), errors.end(),
                         [&](const ErrorMsg& e) { return e.op == static_cast<std::uint8_t>(op); });
  }
};

TEST_F(AuthorityFixture, ForgedOperationsAreRefusedAndReachNobody) {
  std::int32_t masterView = 1001;
  struct Case {
    const char* what;
    Op op;
    std::function<void()> send;
  } cases[] = {
      {"room properties from a non-master", Op::SetRoomProps,
       [&] { raw->Send(Op::SetRoomProps, PropsMsg{rawActor, {{"Map", Value("Hacked")}}}); }},
      {"another player's properties", Op::SetPlayerProps,
       [&] { raw->Send(Op::SetPlayerProps, PropsMsg{1, {{"Kills", Value(99)}}}); }},
      {"a stream for another player's view", Op::Serialize,
       [&] {
         // The actor field is truthful, so the view's owner is the only thing wrong with the
         // stream. 424242 is a marker the probes are searched for at the end.
         SerializeMsg m{{{masterView, {Value(424242)}}}};
         m.actor = rawActor;
         raw->Send(Op::Serialize, m, Channel::Unsequenced);
       }},
      {"a stream for a scene view", Op::Serialize,
       [&] {
         SerializeMsg m{{{1, {Value(424242)}}}};
         m.actor = rawActor;
         raw->Send(Op::Serialize, m, Channel::Unsequenced);
       }},
      {"destroying another player's object", Op::Destroy,
       [&] { raw->Send(Op::Destroy, ViewMsg{masterView}); }},
      {"destroying all", Op::DestroyAll, [&] { raw->Send(Op::DestroyAll, EmptyMsg{}); }},
      {"loading a scene for the room", Op::LoadScene, [&] { raw->Send(Op::LoadScene, SceneMsg{"Hall"}); }},
      {"taking the master role", Op::SetMaster, [&] { raw->Send(Op::SetMaster, ActorMsg{rawActor}); }},
      {"instantiating with another player's view ids", Op::Instantiate,
       [&] {
         InstantiateMsg m;
         m.templateName = "NetPlayer";
         m.viewIds = {1005, 1006};
         raw->Send(Op::Instantiate, m);
       }},
  };
  for (auto& c : cases) {
    // Serialize stands in the table twice: its second case starts from one error and must end at
    // two, which a fixed expected count would get wrong.
    std::size_t before = ErrorsFor(c.op);
    c.send();
    Run(0.2);
    EXPECT_EQ(ErrorsFor(c.op), before + 1) << c.what;
  }
  // Leaves time for anything wrongly relayed to reach the clients; otherwise the checks for
  // absence could pass too early.
  Run(0.5);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // A null result means the key was never set, so neither client has heard of the forged value.
    EXPECT_EQ(sim.client(i).CurrentRoom()->Get("Map"), nullptr);
    EXPECT_EQ(sim.client(i).CurrentRoom()->GetPlayer(1)->Get("Kills"), nullptr);
    EXPECT_EQ(sim.client(i).CurrentRoom()->masterClientId, 1);
    EXPECT_EQ(sim.app(i).scene().name(), "Arena");
    EXPECT_EQ(NetPlayers(sim.app(i)).size(), 2u);
    for (auto* o : NetPlayers(sim.app(i))) EXPECT_NE(o->GetComponent<NetProbe>()->received, 424242);
    EXPECT_NE(ControllerProbe(sim.app(i))->received, 424242);
  }
  // The refused room write is answered with the server's values, so the writer can heal.
  auto corrections = raw->All<PropsMsg>(Op::RoomPropsChanged);
  ASSERT_FALSE(corrections.empty());
  // The room has no "Map", so the correction carries the key with a null value rather than leaving
  // it out.
  EXPECT_TRUE(corrections[0].props.at("Map").isNull());
}

TEST_F(AuthorityFixture, TheServerNamesTheSenderOfARemoteCall) {
  // The raw peer does not own view 1, yet this call goes through, while a stream for the same view
  // is refused. The name the clients report is the one given in the peer's Hello.
  raw->Send(Op::Rpc, RpcMsg{1, "Ping", RpcTarget::All, 0, {Value("hello")}});
  Run(0.3);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(ControllerProbe(sim.app(i))->lastSender, "Raw") << i;
  // A remote call to a player who is not in the room is refused.
  raw->Send(Op::Rpc, RpcMsg{1, "Ping", RpcTarget::Player, 77, {Value("x")}});
  Run(0.2);
  // Exactly one error also shows that the first call, to everyone, was not refused.
  EXPECT_EQ(ErrorsFor(Op::Rpc), 1u);
}

TEST_F(AuthorityFixture, APeerThatKeepsSendingGarbageIsDroppedAndTheRoomPlaysOn) {
  // A message is an operation byte, a body length and the body. The first entry is framed
  // correctly, three bytes announced and three present, so only its operation is wrong; the second
  // announces 127 bytes and has none.
  std::vector<std::vector<std::uint8_t>> junk = {
      {0xff, 0x03, 1, 2, 3},                         // unknown operation
      {static_cast<std::uint8_t>(Op::Rpc), 0x7f},    // body runs past the packet
      {static_cast<std::uint8_t>(Op::JoinRoom), 2, 0xff, 0xff},  // name length lies
      {static_cast<std::uint8_t>(Op::Rpc), 3, 1, 0, 0},          // truncated body
      {static_cast<std::uint8_t>(Op::Hello), 0},     // handshake twice, and malformed
  };
  for (auto& j : junk) raw->SendBytes(j);
  Run(0.5);
  EXPECT_TRUE(raw->disconnected);
  EXPECT_EQ(sim.server()->stats().peersDropped, 1u);
  std::size_t reasons = std::count_if(sim.serverLog().begin(), sim.serverLog().end(), [](auto& l) {
    return l.find("peer") != std::string::npos;
  });
  // A lower bound, one line for each of the five junk packets, since any log line containing
  // "peer" is counted.
  EXPECT_GE(reasons, 5u);
  // Back to two players: dropping the connection also takes the peer out of the room.
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).CurrentRoom()->playerCount() == 2; }, 2));
  ControllerView(sim.app(1))->RPC("Ping", RpcTarget::Others, {Value("still here")});
  EXPECT_TRUE(sim.RunUntil(
      [&] { return ControllerProbe(sim.app(0))->lastSender == "Player2"; }, 2));
}

// Two raw peers on a server without harness clients: one asks for the lobby without a Hello, the
// other says Hello with a protocol number one too high. The first must get no answer to its
// request, the second a VersionMismatch error and then a disconnect.
TEST(ServerHandshakeTest, NothingBeforeTheHandshakeAndNoOtherProtocol) {
  SimHarness sim(NetOptions(0));
  RawPeer early(*sim.loopback(), kSimServerAddress);
  RawPeer other(*sim.loopback(), kSimServerAddress);
  sim.RunFor(0.1);
  early.Poll();
  other.Poll();
  early.Send(Op::JoinLobby, EmptyMsg{});
  other.Send(Op::Hello, HelloMsg{kProtocolVersion + 1, kVersion, "Future"});
  // Stepped by hand because the raw peers see their messages only when polled.
  for (int i = 0; i < 20; ++i) {
    sim.Step();
    early.Poll();
    other.Poll();
  }
  EXPECT_EQ(early.Count(Op::LobbyJoined), 0u);
  // If no error arrived, at(0) throws and the test fails there instead of reading past the end.
  EXPECT_EQ(other.All<ErrorMsg>(Op::Error).at(0).code, ErrorCode::VersionMismatch);
  EXPECT_TRUE(other.disconnected);
}

// Here the roles are turned round: the test plays the server and a real client has to cope. A
// message that cannot be read inside a sound frame costs only that message, while a frame that
// overruns its packet costs the connection.
TEST(ClientHostilityTest, UnreadableMessagesAreSkippedAndBadFramingIsLeft) {
  SimHarness sim(NetOptions(0));
  // A fake server on its own address, and a client pointed at it.
  auto fake = sim.loopback()->Listen("fake");
  engine::App app(hf::testing_support::QuietConfig("victim", NetRegistry()));
  ClientSettings settings;
  settings.time = nullptr;
  LoopbackNetwork* net = sim.loopback();
  // The pointer is captured by value, so the callback does not depend on the local variable; the
  // network itself must outlive the client's use of it.
  settings.connect = [net](std::string&) { return net->Connect("fake"); };
  RoomClient& client = InstallRoomClient(app, settings);
  client.ConnectUsingSettings(kVersion);
  std::vector<TransportEvent> events;
  PeerId peer = 0;
  for (int i = 0; i < 10; ++i) {
    sim.Step();
    app.Tick(0.02f);
    fake->Poll(events);
    for (auto& e : events) {
      if (e.type == TransportEvent::Type::Connected) peer = e.peer;
    }
  }
  // Zero is the starting value, so it means that no connection was seen in the ten ticks.
  ASSERT_NE(peer, 0u);
  PacketBuilder welcome;
  welcome.Add(Op::Welcome, WelcomeMsg{0});
  fake->Send(peer, Channel::Reliable, welcome.bytes());
  // Each length matches the bytes that follow, up to the Welcome with 11 announced and 11 present,
  // so the client can tell where the message ends and skip just that one.
  std::vector<std::vector<std::uint8_t>> junk = {
      {static_cast<std::uint8_t>(Op::RoomList), 2, 0xff, 0x7f},       // counts beyond the body
      {static_cast<std::uint8_t>(Op::RoomJoined), 1, 0xff},           // truncated
      {static_cast<std::uint8_t>(Op::Error), 1, 0},                   // truncated
      {static_cast<std::uint8_t>(Op::LobbyJoined), 1, 0},             // bytes left over
      {static_cast<std::uint8_t>(Op::Welcome), 11, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
       0xff, 0xff, 0xff, 0xff},                                        // varint too long
  };
  for (auto& j : junk) fake->Send(peer, Channel::Reliable, j);
  // A readable message after them still gets through.
  PacketBuilder lobby;
  lobby.Add(Op::LobbyJoined, EmptyMsg{});
  fake->Send(peer, Channel::Reliable, lobby.bytes());
  for (int i = 0; i < 10; ++i) {
    sim.Step();
    app.Tick(0.02f);
  }
  // The malformed LobbyJoined is among the five skipped, so it is the readable one sent last that
  // brings the client into the lobby.
  EXPECT_EQ(client.state(), ClientState::InLobby);
  EXPECT_EQ(app.log().Count(engine::LogLevel::Warning, "room network: skipped a bad"), 5u);

  // A body length past the end of the packet: the stream is broken, so is the connection.
  fake->Send(peer, Channel::Reliable, std::vector<std::uint8_t>{static_cast<std::uint8_t>(Op::LobbyJoined), 9, 0});
  for (int i = 0; i < 10; ++i) {
    sim.Step();
    app.Tick(0.02f);
  }
  EXPECT_EQ(client.state(), ClientState::Disconnected);
  EXPECT_EQ(app.log().Count(engine::LogLevel::Warning, "bad packet from the server"), 1u);
}

}  // namespace
}  // namespace hf::net::testing
