// Lobby, rooms, properties, remote calls, objects and the master client, played by real
// clients against the real server on the in-process transport.
#include <gtest/gtest.h>

#include <algorithm>

#include "NetFixture.h"
#include "engine/core/Scene.h"

namespace hf::net::testing {
namespace {

using engine::Value;
using engine::ValueDict;

// Client 2 never enters a room, so what its Recorder holds is purely the lobby's view. Clients 0
// and 1 create, join and leave the room it watches.
TEST(RoomFlowTest, RoomListShowsLobbyPropertiesAndFollowsJoins) {
  SimHarness sim(NetOptions(3));
  Connect(sim);
  Recorder watcher;
  sim.client(2).AddCallbacks(&watcher);

  RoomOptions options;
  options.maxPlayers = 4;
  // Both properties go into the room, but only names listed in customRoomPropertiesForLobby are
  // published. "Secret" is the control: the lobby must not show it, while a member must have it.
  options.customRoomProperties = {{"Map", Value("Arena")}, {"Secret", Value(7)}};
  options.customRoomPropertiesForLobby = {"Map"};
  sim.client(0).CreateRoom("R", options);
  ASSERT_TRUE(sim.RunUntil([&] { return watcher.rooms.size() == 1; }, 2));
  EXPECT_EQ(watcher.rooms[0].name, "R");
  EXPECT_EQ(watcher.rooms[0].props, (ValueDict{{"Map", Value("Arena")}}));  // not "Secret"
  EXPECT_EQ(watcher.rooms[0].players, 1);
  EXPECT_EQ(watcher.rooms[0].maxPlayers, 4);

  sim.client(1).JoinRoom("R");
  // The size is tested first, so rooms[0] is not read while the list is empty.
  ASSERT_TRUE(sim.RunUntil([&] { return watcher.rooms.size() == 1 && watcher.rooms[0].players == 2; }, 2));
  // The typed get yields null unless the value holds an int32, so this checks that the joiner
  // received "Secret" and that its type survived the trip.
  EXPECT_EQ(sim.client(1).CurrentRoom()->Get("Secret")->get<std::int32_t>() != nullptr, true);

  sim.client(0).LeaveRoom();
  sim.client(1).LeaveRoom();
  // Nobody is left in the room after both leave, so its entry has to go from the watcher's list
  // too.
  ASSERT_TRUE(sim.RunUntil([&] { return watcher.rooms.empty(); }, 2));
  EXPECT_TRUE(sim.RunUntil([&] { return sim.client(0).InLobby() && sim.client(1).InLobby(); }, 2));
}

TEST(RoomFlowTest, JoinsThatCannotSucceedFailWithAReason) {
  SimHarness sim(NetOptions(3));
  Connect(sim);
  RoomOptions one;
  // The creator takes the only place, so the room is full from the moment it exists.
  one.maxPlayers = 1;
  sim.client(0).CreateRoom("Solo", one);
  RoomOptions closed;
  // A closed room still admits its creator, as the wait below requires; only later joins are
  // turned away.
  closed.isOpen = false;
  sim.client(1).CreateRoom("Closed", closed);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom() && sim.client(1).InRoom(); }, 2));

  struct Case {
    const char* room;
    ErrorCode code;
  } cases[] = {{"Solo", ErrorCode::RoomFull}, {"Nowhere", ErrorCode::RoomNotFound},
               {"Closed", ErrorCode::RoomClosed}};
  // Each case gets a fresh Recorder. With a shared one, the failure left by the case before would
  // satisfy the wait at once.
  for (const Case& c : cases) {
    Recorder r;
    sim.client(2).AddCallbacks(&r);
    // True here means only that the request went out. The refusal comes later, through the
    // callback.
    ASSERT_TRUE(sim.client(2).JoinRoom(c.room));
    ASSERT_TRUE(sim.RunUntil([&] { return r.failure != ErrorCode::None; }, 2)) << c.room;
    EXPECT_EQ(r.failure, c.code) << c.room;
    // A refused join leaves the client in the lobby, which is also what lets the next case start
    // from the same state.
    EXPECT_TRUE(sim.client(2).InLobby()) << c.room;
    // The client was given the address of a loop local, so it must be unregistered before the
    // iteration ends.
    sim.client(2).RemoveCallbacks(&r);
  }
  Recorder taken;
  sim.client(2).AddCallbacks(&taken);
  // Client 0 is still inside "Solo", so the name is in use although the room cannot be joined.
  sim.client(2).CreateRoom("Solo", {});
  ASSERT_TRUE(sim.RunUntil([&] { return taken.failure != ErrorCode::None; }, 2));
  EXPECT_EQ(taken.failure, ErrorCode::NameTaken);
  sim.client(2).RemoveCallbacks(&taken);
}

TEST(RoomFlowTest, GameVersionsNeverSeeEachOthersRooms) {
  SimHarness sim(NetOptions(2));
  sim.client(0).SetNickName("Old");
  sim.client(0).ConnectUsingSettings("1.0");
  sim.client(1).SetNickName("New");
  sim.client(1).ConnectUsingSettings("2.0");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InLobby() && sim.client(1).InLobby(); }, 2));
  Recorder r;
  sim.client(1).AddCallbacks(&r);
  sim.client(0).CreateRoom("R", {});
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, 2));
  // An absence cannot be waited for, so this gives a listing half a second to arrive before the
  // list is checked.
  sim.RunFor(0.5);
  EXPECT_TRUE(sim.client(1).RoomList().empty());
  // The room is not merely hidden: asking for it by name fails with the same code as a name that
  // does not exist.
  sim.client(1).JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return r.failure != ErrorCode::None; }, 2));
  EXPECT_EQ(r.failure, ErrorCode::RoomNotFound);
  sim.client(1).RemoveCallbacks(&r);
}

TEST(RoomFlowTest, PropertyWritesApplyLocallyAtOnceThenReachEveryoneAndLateJoiners) {
  SimHarness sim(NetOptions(3));
  ASSERT_TRUE(Enter(sim, 0));
  ASSERT_TRUE(Enter(sim, 1));
  NetProbe* masterProbe = ControllerProbe(sim.app(0));
  // Cleared so that the notification checked below can only come from the write that follows, not
  // from entering the room.
  masterProbe->events.clear();

  sim.client(0).SetRoomProperties({{"StartTime", Value(12.5f)}, {"RoundKey", Value(1)}});
  // The writer's copy and notification change before any frame passes.
  EXPECT_EQ(*sim.client(0).CurrentRoom()->Get("StartTime"), Value(12.5f));
  EXPECT_TRUE(Has(masterProbe->events, "room:StartTime=12.5"));
  Player& me = sim.client(1).LocalPlayer();
  sim.client(1).SetPlayerProperties(me, {{"Kills", Value(3)}, {"PlayerType", Value(std::uint8_t{1})}});
  EXPECT_EQ(*me.Get("Kills"), Value(3));

  // Each side waits for the other's write: client 1 for "RoundKey", client 0 for "Kills".
  // "StartTime" and "PlayerType" travelled in the same two writes, so they are checked afterwards
  // without a wait of their own.
  ASSERT_TRUE(sim.RunUntil([&] {
    Player* p1 = sim.client(0).CurrentRoom()->GetPlayer(me.actorNumber);
    return sim.client(1).CurrentRoom()->Get("RoundKey") && p1 && p1->Get("Kills");
  }, 2));
  EXPECT_EQ(*sim.client(1).CurrentRoom()->Get("StartTime"), Value(12.5f));
  EXPECT_EQ(*sim.client(0).CurrentRoom()->GetPlayer(me.actorNumber)->Get("PlayerType"),
            Value(std::uint8_t{1}));

  // A null removes the key for everyone.
  sim.client(0).SetRoomProperties({{"RoundKey", Value()}});
  // Get returns null for a key that is absent, so this waits for the removal to reach the other
  // client.
  ASSERT_TRUE(sim.RunUntil([&] { return !sim.client(1).CurrentRoom()->Get("RoundKey"); }, 2));

  // This client joins after all the writes, so it must learn the properties from the state it is
  // given on joining: "StartTime" and "Kills" present, and the removed "RoundKey" not brought
  // back.
  ASSERT_TRUE(Enter(sim, 2));
  Room* late = sim.client(2).CurrentRoom();
  EXPECT_EQ(*late->Get("StartTime"), Value(12.5f));
  EXPECT_EQ(late->Get("RoundKey"), nullptr);
  EXPECT_EQ(*late->GetPlayer(me.actorNumber)->Get("Kills"), Value(3));
  EXPECT_EQ(sim.client(2).PlayerList().size(), 3u);
}

TEST(RoomFlowTest, PropertiesThenARemoteCallArriveInThatOrderEverywhere) {
  // The uneven link gives this test its force, since packets that always arrived in step would
  // keep the order by themselves.
  LinkConditions jittery{30, 25, 0.2};
  SimOptions o = NetOptions(3);
  o.conditions = jittery;
  SimHarness sim(o);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Enter(sim, i));
  NetworkView* view = ControllerView(sim.app(1));
  // The rounds are spaced by about 10 ms on a link with 30 ms of latency, so later rounds are sent
  // before earlier ones have arrived.
  for (int round = 0; round < 5; ++round) {
    Player& me = sim.client(1).LocalPlayer();
    sim.client(1).SetPlayerProperties(me, {{"Kills", Value(round)}});
    // Sent straight after the property write with no frame between, so a receiver that handles the
    // call must already have this round's "Kills".
    view->RPC("Ping", RpcTarget::Others, {Value("after" + std::to_string(round))});
    sim.RunFor(0.01);
  }
  // Client 1 is the sender, so only the two receivers are compared.
  for (int i : {0, 2}) {
    NetProbe* probe = ControllerProbe(sim.app(i));
    // "after4" is the last thing sent. If the order holds, everything before it has arrived by the
    // time it is seen.
    ASSERT_TRUE(sim.RunUntil([&] { return Has(probe->events, "rpc:after4<Player2"); }, 3));
    std::vector<std::string> relevant;
    for (auto& e : probe->events) {
      // rfind with position 0 is a prefix test. It drops unrelated events, such as those from
      // entering the room, that would upset the exact comparison.
      if (e.rfind("rpc:", 0) == 0 || e.rfind("player:Player2:Kills", 0) == 0) relevant.push_back(e);
    }
    // The expected run is Kills=0, after0, Kills=1, after1 and so on, ten entries in all.
    // Comparing whole vectors catches a lost or repeated event as well as a swapped one.
    std::vector<std::string> expected;
    for (int round = 0; round < 5; ++round) {
      expected.push_back("player:Player2:Kills=" + std::to_string(round));
      expected.push_back("rpc:after" + std::to_string(round) + "<Player2");
    }
    EXPECT_EQ(relevant, expected) << "client " << i;
  }
}

TEST(RoomFlowTest, RemoteCallTargetsAndSenders) {
  SimHarness sim(NetOptions(3));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Enter(sim, i));
  // Counts exact matches rather than testing for presence, so a call delivered twice fails as
  // surely as one not delivered.
  auto count = [&](int i, const std::string& e) {
    auto& ev = ControllerProbe(sim.app(i))->events;
    return std::count(ev.begin(), ev.end(), e);
  };
  NetworkView* view = ControllerView(sim.app(1));
  view->RPC("Ping", RpcTarget::All, {Value("all")});
  EXPECT_EQ(count(1, "rpc:all<Player2"), 1);  // ran on the sender before returning
  view->RPC("Ping", RpcTarget::Others, {Value("others")});
  view->RPC("Ping", RpcTarget::MasterClient, {Value("master")});
  // Actor numbers follow the order of entry from 1, so actor 3 is client 2.
  view->RPC("Ping", *sim.client(1).CurrentRoom()->GetPlayer(3), {Value("third")});
  // The arguments are passed as plain C++ values here instead of a list of Value. The "add:6"
  // expected below is what 1, 2 and the vector's three ones add up to.
  view->Call("Add", RpcTarget::Others, 1, 2.0f, engine::Vector3(1, 1, 1));
  sim.RunFor(0.5);
  // The sender is included: its immediate local run must be the only one, with no second copy
  // coming back from the server.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(count(i, "rpc:all<Player2"), 1) << i;
  EXPECT_EQ(count(0, "rpc:others<Player2") + count(2, "rpc:others<Player2"), 2);
  EXPECT_EQ(count(1, "rpc:others<Player2"), 0);
  EXPECT_EQ(count(0, "rpc:master<Player2"), 1);
  EXPECT_EQ(count(1, "rpc:master<Player2") + count(2, "rpc:master<Player2"), 0);
  EXPECT_EQ(count(2, "rpc:third<Player2"), 1);
  EXPECT_EQ(count(0, "rpc:third<Player2"), 0);
  EXPECT_EQ(count(0, "add:6"), 1);
  // A call with arguments of the wrong types reaches the method as nothing.
  view->RPC("Add", RpcTarget::Others, {Value("x"), Value(2.0f), Value(engine::Vector3(0))});
  sim.RunFor(0.3);
  // Arguments are numbered from 1 in the log, so this is the string "x" sent where the method
  // takes a number. The receiver logs it once and carries on.
  EXPECT_EQ(sim.app(0).log().Count(engine::LogLevel::Error, "argument 1 has the wrong type"), 1u);
}

TEST(RoomFlowTest, LateJoinersGetCachedObjectsAndALeavingOwnersObjectsVanish) {
  SimHarness sim(NetOptions(3));
  ASSERT_TRUE(Enter(sim, 0));
  ASSERT_TRUE(Enter(sim, 1));
  auto* a = sim.client(0).Instantiate("NetPlayer", {1, 0, 0}, engine::IdentityRotation());
  auto* b = sim.client(1).Instantiate("NetPlayer", {2, 0, 0}, engine::IdentityRotation());
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(a->GetComponent<NetworkView>()->IsMine());
  // One instantiation uses an id for each view in the object: 1001 for the root and 1002 for its
  // child.
  EXPECT_EQ(a->GetComponent<NetworkView>()->viewId, 1001);
  EXPECT_EQ(a->transform().children().front()->gameObject().GetComponent<NetworkView>()->viewId, 1002);

  // Both objects exist before client 2 enters, so its copies must come from what the room kept,
  // not from a live instantiate message.
  ASSERT_TRUE(Enter(sim, 2));
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(2)).size() == 2; }, 2));
  auto copies = NetPlayers(sim.app(2));
  // The x positions 1 and 2 given above tell the two objects apart, so position and owner are
  // checked on the same copy.
  EXPECT_EQ(copies[0]->transform().position(), engine::Vector3(1, 0, 0));
  EXPECT_EQ(copies[0]->GetComponent<NetworkView>()->ownerActorNr(), 1);
  EXPECT_EQ(copies[1]->GetComponent<NetworkView>()->ownerActorNr(), 2);
  EXPECT_FALSE(copies[0]->GetComponent<NetworkView>()->IsMine());
  // The objects landed in the room's scene, not in the one the joiner came from.
  EXPECT_EQ(sim.app(2).scene().name(), "Arena");

  sim.client(1).LeaveRoom();
  // Client 1's object must vanish from those who stay, and client 1 itself must be left with
  // neither its own object nor the copy of client 0's.
  ASSERT_TRUE(sim.RunUntil([&] {
    return NetPlayers(sim.app(0)).size() == 1 && NetPlayers(sim.app(2)).size() == 1 &&
           NetPlayers(sim.app(1)).empty();
  }, 2));
  // A dropped connection takes the owner's objects away as well.
  sim.RemoveClient(0);
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(1)).empty(); }, 2));
}

TEST(RoomFlowTest, OwnersDestroyTheirObjectsAndTheMasterDestroysAll) {
  SimHarness sim(NetOptions(2));
  ASSERT_TRUE(Enter(sim, 0));
  ASSERT_TRUE(Enter(sim, 1));
  auto* mine = sim.client(1).Instantiate("NetPlayer", {}, engine::IdentityRotation());
  sim.client(0).Instantiate("NetPlayer", {}, engine::IdentityRotation());
  // Waiting for both objects on the master's side also makes the index 1 below valid. The master's
  // own object is created there at once, so the copy from client 1 comes second.
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 2; }, 2));
  auto theirs = NetPlayers(sim.app(0))[1];
  EXPECT_FALSE(sim.client(0).Destroy(theirs));  // not the master's to destroy
  EXPECT_TRUE(sim.client(1).Destroy(mine));
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 1; }, 2));
  // Refused by the return value for anyone but the master. The master's own object is still there
  // for the next line to destroy.
  EXPECT_FALSE(sim.client(1).DestroyAll());
  EXPECT_TRUE(sim.client(0).DestroyAll());
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).empty() && NetPlayers(sim.app(1)).empty(); }, 2));
}

TEST(RoomFlowTest, MasterRoleMovesOnLeaveAndOnRequestAndSceneViewsFollowIt) {
  // Clients enter in order, so client i is actor i + 1 and has the nickname "Player" followed by
  // that number.
  SimHarness sim(NetOptions(4));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Enter(sim, i));
  EXPECT_TRUE(ControllerView(sim.app(0))->IsMine());
  EXPECT_FALSE(ControllerView(sim.app(1))->IsMine());
  // A client that is not the master cannot hand the role on, not even to itself.
  EXPECT_FALSE(sim.client(1).SetMasterClient(sim.client(1).LocalPlayer()));

  sim.client(0).SetMasterClient(*sim.client(0).CurrentRoom()->GetPlayer(3));
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(2).IsMasterClient(); }, 2));
  // The wait above covers only client 2. This gives the change time to reach the others before all
  // four are checked.
  sim.RunFor(0.2);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sim.client(i).CurrentRoom()->masterClientId, 3) << i;
    EXPECT_TRUE(Has(ControllerProbe(sim.app(i))->events, "master:Player3")) << i;
  }
  // The scene view has no fixed owner: IsMine moves with the master role, from client 0 to client
  // 2.
  EXPECT_TRUE(ControllerView(sim.app(2))->IsMine());
  EXPECT_FALSE(ControllerView(sim.app(0))->IsMine());

  // The master leaving hands the role to the next actor after it.
  sim.client(2).LeaveRoom();
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(3).IsMasterClient(); }, 2));
  ASSERT_TRUE(sim.RunUntil([&] { return Has(ControllerProbe(sim.app(0))->events, "left:Player3"); }, 2));
  auto& ev = ControllerProbe(sim.app(0))->events;
  auto master = std::find(ev.begin(), ev.end(), "master:Player4");
  auto left = std::find(ev.begin(), ev.end(), "left:Player3");
  // "left:Player3" is known to be present from the wait above. If "master:Player4" were missing,
  // find would return end(), which lies after it, so the check would fail then too.
  EXPECT_LT(master, left);  // the new master is known when the leave is handled
  EXPECT_TRUE(ControllerView(sim.app(3))->IsMine());
  // Past the highest actor it wraps round to the lowest.
  sim.client(3).LeaveRoom();
  // Actors 1 and 2 remain after actor 4 leaves. The role goes to actor 1, so it wraps to the
  // lowest number and not to the nearest one below.
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).IsMasterClient(); }, 2));
}

// The room's creator sets its stream rate; everyone in it then writes that often, and
// the copies' interpolation follows. A rate the room network does not offer is refused.
TEST(RoomFlowTest, ARoomStreamsAtTheRateItWasCreatedWith) {
  // Asking for 0 means no preference and gives 10; the other rates come back as asked.
  struct Case {
    std::uint8_t asked, rate;
  } cases[] = {{0, 10}, {10, 10}, {20, 20}, {30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.asked));
    // A fresh harness for each rate keeps the rooms apart, so the name "Rated" can be used again.
    SimHarness sim(NetOptions(2));
    Connect(sim);
    RoomOptions options;
    options.streamRate = c.asked;
    sim.client(0).CreateRoom("Rated", options);
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, 2));
    sim.client(0).LoadLevel("Arena");
    ASSERT_TRUE(sim.client(1).JoinRoom("Rated"));
    ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InRoom(); }, 2));
    // The joiner never set a rate, so it must have learned this one from the room.
    EXPECT_EQ(sim.client(1).CurrentRoom()->streamRate, c.rate);
    EXPECT_EQ(sim.client(1).StreamRate(), c.rate);
    auto* obj = sim.client(1).Instantiate("NetPlayer", {}, engine::IdentityRotation());
    NetProbe* source = obj->GetComponent<NetProbe>();
    ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 1; }, 2));
    int before = source->counter;
    sim.RunFor(2.0);
    // The owner's counter goes up with each write: at 30 a second, two seconds give 60. The
    // tolerance of 1 allows for where the window starts and ends between writes.
    EXPECT_NEAR(source->counter - before, 2 * c.rate, 1);
  }
  SimHarness sim(NetOptions(1));
  Connect(sim);
  Recorder r;
  sim.client(0).AddCallbacks(&r);
  RoomOptions odd;
  // 15 lies between two offered rates. It must be refused with NotAllowed, not rounded to a
  // neighbour, and no room may be left behind.
  odd.streamRate = 15;
  sim.client(0).CreateRoom("Odd", odd);
  ASSERT_TRUE(sim.RunUntil([&] { return r.failure != ErrorCode::None; }, 2));
  EXPECT_EQ(r.failure, ErrorCode::NotAllowed);
  EXPECT_FALSE(sim.client(0).InRoom());
  sim.client(0).RemoveCallbacks(&r);
}

TEST(RoomFlowTest, StreamsFlowFromTheOwnerAtTheSerializationRate) {
  SimHarness sim(NetOptions(2));
  ASSERT_TRUE(Enter(sim, 0));
  ASSERT_TRUE(Enter(sim, 1));
  auto* obj = sim.client(1).Instantiate("NetPlayer", {}, engine::IdentityRotation());
  NetProbe* source = obj->GetComponent<NetProbe>();
  NetProbe* sceneSource = ControllerProbe(sim.app(0));
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 1; }, 2));
  NetProbe* copy = NetPlayers(sim.app(0))[0]->GetComponent<NetProbe>();
  int before = source->counter;
  sim.RunFor(2.0);
  // 10 writes a second; the copy reads what the owner wrote, in order.
  EXPECT_NEAR(source->counter - before, 20, 1);
  // About 20 writes were made in the window; two fewer are accepted for those still on their way
  // when it closes.
  EXPECT_GE(copy->streamReads, 18);
  EXPECT_GE(copy->received, source->counter - 2);
  // Data flows one way: an owner writes its stream and never reads it back.
  EXPECT_EQ(source->streamReads, 0);
  // The scene view streams from the master only.
  EXPECT_GT(sceneSource->counter, 0);
  // Client 1 has the same scene view but is not the master, so it writes nothing and only reads.
  EXPECT_EQ(ControllerProbe(sim.app(1))->counter, 0);
  EXPECT_GT(ControllerProbe(sim.app(1))->streamReads, 0);
}

TEST(RoomFlowTest, TheMastersSceneLoadReachesTheRoomAndLateJoiners) {
  SimHarness sim(NetOptions(3));
  ASSERT_TRUE(Enter(sim, 0));
  ASSERT_TRUE(Enter(sim, 1));
  sim.client(0).LoadLevel("Arena2");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.app(1).scene().name() == "Arena2"; }, 2));
  EXPECT_EQ(sim.app(0).scene().name(), "Arena2");
  // A non-master's load stays local.
  sim.client(1).LoadLevel("Hall");
  // Time for a wrongly forwarded load to show up on the master before checking that it did not.
  sim.RunFor(0.5);
  EXPECT_EQ(sim.app(0).scene().name(), "Arena2");
  // Client 2 is connected step by step, and nothing here loads a scene for it, so "Arena2" can
  // only come from the room.
  sim.client(2).automaticallySyncScene = true;
  sim.client(2).SetNickName("Player3");
  sim.client(2).ConnectUsingSettings(kVersion);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(2).InLobby(); }, 2));
  sim.client(2).JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.app(2).scene().name() == "Arena2"; }, 2));
}

TEST(RoomFlowTest, AJoinThatOvertakesTheMastersFirstSceneLoadsThatSceneOnce) {
  // Declared before the harness so that it is destroyed after it: the listener below writes to it
  // by reference.
  std::vector<std::string> loads;
  SimHarness sim(NetOptions(2));
  sim.app(1).AddSceneLoadedListener([&](engine::Scene& scene) { loads.push_back(scene.name()); });
  Connect(sim);
  sim.client(0).automaticallySyncScene = sim.client(1).automaticallySyncScene = true;
  sim.client(0).CreateRoom("R", RoomOptions{});
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, 2));
  // The joiner is in before the master has named a scene, and loads the room's map itself.
  sim.client(1).JoinRoom("R");
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(1).InRoom(); }, 2));
  sim.client(1).LoadLevel("Arena");
  // The master now names the scene the joiner has already loaded for itself. This must not load it
  // a second time, hence the single entry expected below.
  sim.client(0).LoadLevel("Arena");
  sim.RunFor(1);
  EXPECT_EQ(loads, std::vector<std::string>{"Arena"});
  // A later change is loaded, even to the scene already shown.
  sim.client(0).LoadLevel("Arena");
  sim.RunFor(1);
  EXPECT_EQ(loads, (std::vector<std::string>{"Arena", "Arena"}));
}

TEST(RoomFlowTest, NetworkTimeTracksTheServer) {
  // A steady 40 ms link gets the same 1 ms tolerance as no delay at all, so latency has to be
  // compensated for. Only the uneven link is given 10 ms.
  struct Case {
    LinkConditions link;
    double toleranceMs;
  } cases[] = {{{0, 0, 0}, 1}, {{40, 0, 0}, 1}, {{40, 10, 0.1}, 10}};
  for (const Case& c : cases) {
    SimOptions o = NetOptions(1);
    o.conditions = c.link;
    SimHarness sim(o);
    Connect(sim);
    // Time for the client to exchange time messages with the server and settle on an estimate.
    sim.RunFor(3);
    // The server's clock is in microseconds and the client's in seconds; the tolerance is turned
    // from milliseconds to seconds in the same way, so 10 becomes 0.01.
    double server = static_cast<double>(sim.server()->NowUs()) / 1e6;
    EXPECT_NEAR(sim.client(0).Time(), server, c.toleranceMs / 1000) << c.link.latencyMs;
  }
}

TEST(RoomFlowTest, LeavingAsInactiveKeepsTheSlotForItsTimeToLive) {
  SimHarness sim(NetOptions(2));
  Connect(sim);
  RoomOptions options;
  // Two seconds: long enough to see the inactive state first, and short enough for the 3 second
  // wait for "left" to cover it.
  options.playerTtlMs = 2000;
  sim.client(0).automaticallySyncScene = true;
  sim.client(0).CreateRoom("R", options);
  ASSERT_TRUE(sim.RunUntil([&] { return sim.client(0).InRoom(); }, 2));
  sim.client(0).LoadLevel("Arena");
  ASSERT_TRUE(Enter(sim, 1));
  sim.client(1).Instantiate("NetPlayer", {}, engine::IdentityRotation());
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 1; }, 2));

  // The order matters: the leave has to be asked for while the connection is still up, so the slot
  // is marked inactive and not simply given up.
  sim.client(1).LeaveRoom(/*becomeInactive=*/true);
  sim.client(1).Disconnect();
  NetProbe* probe = ControllerProbe(sim.app(0));
  ASSERT_TRUE(sim.RunUntil([&] { return Has(probe->events, "inactive:Player2"); }, 2));
  EXPECT_EQ(NetPlayers(sim.app(0)).size(), 1u);  // the slot keeps its objects for now
  EXPECT_TRUE(sim.client(0).CurrentRoom()->GetPlayer(2)->isInactive);
  // Nobody acts between the two events; the slot runs out by itself, and its objects and player
  // entry go with it.
  ASSERT_TRUE(sim.RunUntil([&] { return Has(probe->events, "left:Player2"); }, 3));
  EXPECT_TRUE(NetPlayers(sim.app(0)).empty());
  EXPECT_EQ(sim.client(0).CurrentRoom()->GetPlayer(2), nullptr);
}

TEST(RoomFlowTest, LosingTheServerIsReportedAndLeavesTheRoom) {
  SimHarness sim(NetOptions(1));
  ASSERT_TRUE(Enter(sim, 0));
  sim.client(0).Instantiate("NetPlayer", {}, engine::IdentityRotation());
  Recorder r;
  sim.client(0).AddCallbacks(&r);
  sim.client(0).Disconnect();
  sim.RunFor(0.1);
  EXPECT_TRUE(Has(r.events, "disconnected"));
  // The client clears its own room state when the connection ends: neither the room nor the object
  // it made there remains.
  EXPECT_EQ(sim.client(0).CurrentRoom(), nullptr);
  EXPECT_TRUE(NetPlayers(sim.app(0)).empty());
  // Connecting again works from the start.
  sim.client(0).ConnectUsingSettings(kVersion);
  EXPECT_TRUE(sim.RunUntil([&] { return sim.client(0).InLobby(); }, 2));
  sim.client(0).RemoveCallbacks(&r);
}


TEST(RoomFlowTest, ALateJoinerGetsARoomWithMoreObjectsThanAnyOtherList) {
  SimHarness sim(NetOptions(4));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Enter(sim, i));
  for (int i = 0; i < 3; ++i) {
    // 3 clients times 350 objects makes the 1,050 expected below, all in place before the last
    // client enters.
    for (int n = 0; n < 350; ++n) ASSERT_TRUE(sim.client(i).Instantiate("NetPlayer", {}, engine::IdentityRotation()));
  }
  sim.RunFor(0.5);
  ASSERT_TRUE(Enter(sim, 3));
  ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(3)).size() == 1050; }, 3));
}

TEST(RoomFlowTest, APassLargerThanOnePacketIsSentInSeveral) {
  SimHarness sim(NetOptions(3));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Enter(sim, i));
  // Two senders each push 600 KB through the server in the same pass to the third.
  for (int i : {0, 1}) {
    for (int n = 0; n < 3; ++n) {
      // The calls are made with no step between them, so they pile up together. Each blob is
      // 204,800 bytes, so three from each of two senders give the receiver 1,228,800.
      ControllerView(sim.app(i))->RPC("Blob", RpcTarget::Others, {Value(engine::Bytes(200 * 1024, 7))});
    }
  }
  NetProbe* receiver = ControllerProbe(sim.app(2));
  ASSERT_TRUE(sim.RunUntil([&] { return receiver->blobBytes == 6u * 200 * 1024; }, 3));
  // Splitting must be seen as normal traffic: no peer may be dropped for the size of what it sent
  // or was due.
  EXPECT_EQ(sim.server()->stats().peersDropped, 0u);
}

TEST(RoomFlowTest, PropertiesThatWouldOutgrowAJoinAreRefused) {
  SimHarness sim(NetOptions(3));
  ASSERT_TRUE(Enter(sim, 0));
  ASSERT_TRUE(Enter(sim, 1));
  std::string big(30 * 1024, 'x');
  // Each value is 30,720 bytes. Two come to 61,440 and are accepted; a third would make 92,160 and
  // is refused, as is the fourth.
  for (int n = 0; n < 4; ++n) sim.client(0).SetRoomProperties({{"Big" + std::to_string(n), Value(big)}});
  sim.client(1).SetPlayerProperties(sim.client(1).LocalPlayer(), {{"Big", Value(std::string(9000, 'y'))}});
  // Writes apply locally at once, so client 0 holds all four at first. The refusals need this time
  // to come back and undo the extra ones.
  sim.RunFor(0.5);
  // Two fit, the rest are refused and healed on the writers' own copies.
  EXPECT_EQ(sim.client(0).CurrentRoom()->customProperties.size(), 2u);
  EXPECT_EQ(sim.client(1).CurrentRoom()->customProperties.size(), 2u);
  EXPECT_EQ(sim.client(1).LocalPlayer().Get("Big"), nullptr);
  ASSERT_TRUE(Enter(sim, 2));
  // The joiner gets just the accepted properties, which shows that the room can still be entered
  // after the attempt to overfill it.
  EXPECT_EQ(sim.client(2).CurrentRoom()->customProperties.size(), 2u);
}


TEST(RoomFlowTest, StreamsOfOnePassReachEachReceiverTogether) {
  SimHarness sim(NetOptions(4));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Enter(sim, i));
  // Client 0 is left out because it is the receiver being measured; the other three each own one
  // streaming object.
  for (int i = 1; i < 4; ++i) sim.client(i).Instantiate("NetPlayer", {}, engine::IdentityRotation());
  // Lets the joins and instantiations settle, so their packets fall before the count starts.
  sim.RunFor(1);
  std::uint64_t before = sim.client(0).transportStats().packetsReceived;
  sim.RunFor(2);
  std::uint64_t packets = sim.client(0).transportStats().packetsReceived - before;
  // Three owners at 10 writes a second would be 60 packets apart; together about 20, plus
  // the time replies.
  EXPECT_LE(packets, 26u);
  // The lower bound shows that the streams really arrived, since a silent link would pass the
  // upper one.
  EXPECT_GE(packets, 18u);
}

}  // namespace
}  // namespace hf::net::testing
