// A room session that survives a dropped link: the client resumes by itself within the
// room's player TTL, keeping its slot, objects and state, and the others see a pause;
// past the TTL it ends as a lost connection. Resume requests that present the wrong
// secret are refused and change nothing.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "RawPeer.h"

namespace hf::net {
namespace {

using namespace hf::net::testing;

// Default player TTL, which the cut lengths below are chosen around: cuts of 3, 5, 10 and 15 s end
// inside these 20 s, while the 40 s cut outlasts them. Changing it can move a test to the other
// side of the limit.
constexpr std::uint32_t kTtlMs = 20'000;

// A room "R" of `players` clients with a player TTL, each with one object of its own and
// a property, in the scene "Arena".
inline SimOptions Options(int players) {
  SimOptions o = NetOptions(players);
  // Only the presence of the variable counts, so setting it to any value, even an empty one, turns
  // the echo on.
  o.echoLog = std::getenv("HF_DEBUG_RESUME") != nullptr;
  return o;
}

// Shared setup for the tests that use full clients. Client 0 creates the room and so starts as its
// master; client index i appears in event strings as "Player" followed by i + 1, so index 2 is
// "Player3".
struct ResumeRoom {
  // Setup checks use EXPECT because gtest's fatal assertions cannot be used in a constructor; a
  // failed step is reported and the test body still runs.
  explicit ResumeRoom(int players, std::uint32_t ttlMs = kTtlMs) : sim(Options(players)) {
    Connect(sim);
    RoomOptions options;
    options.playerTtlMs = ttlMs;
    options.maxPlayers = 8;
    RoomClient& first = sim.client(0);
    first.automaticallySyncScene = true;
    first.CreateRoom("R", options);
    EXPECT_TRUE(sim.RunUntil([&] { return first.InRoom(); }, 2));
    first.LoadLevel("Arena");
    for (int i = 1; i < players; ++i) EXPECT_TRUE(Enter(sim, i));
    for (int i = 0; i < players; ++i) {
      sim.client(i).Instantiate("NetPlayer", {}, engine::IdentityRotation());
      sim.client(i).SetPlayerProperties(sim.client(i).LocalPlayer(), {{"Score", engine::Value(5)}});
      // Recorders are attached only once every client is in the room, so they hold nothing from
      // connecting or joining. Each is allocated separately because the client is given a raw
      // pointer, which must stay valid while the vector grows.
      recorders.push_back(std::make_unique<Recorder>());
      sim.client(i).AddCallbacks(recorders.back().get());
    }
    // Waits on the view of the client that entered last; the half second after it gives the
    // remaining traffic time to settle before a test takes its starting counts.
    EXPECT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(players - 1)).size() == std::size_t(players); }, 3));
    sim.RunFor(0.5);
  }
  ~ResumeRoom() {
    if (std::getenv("HF_DEBUG_RESUME")) {
      for (auto& l : sim.serverLog()) fprintf(stderr, "server: %s\n", l.c_str());
    }
    // Members are destroyed in reverse order, so the recorders go before the simulation.
    // Unregistering them here keeps the clients from holding dangling pointers while the
    // simulation is torn down.
    for (int i = 0; i < sim.size(); ++i) sim.client(i).RemoveCallbacks(recorders[std::size_t(i)].get());
  }
  // Dereferences the result directly, so call it only for a client that still has its own object.
  NetProbe& Probe(int i) { return *ControllerProbe(sim.app(i)); }
  // Client `i`'s object as client `seen` has it.
  engine::GameObject* ObjectOf(int i, int seen) {
    // The match is on the owner's actor number as client `i` knows it, looked up among the objects
    // client `seen` holds. The result is null when `seen` has no object of that owner.
    std::int32_t actor = sim.client(i).LocalPlayer().actorNumber;
    for (engine::GameObject* o : NetPlayers(sim.app(seen))) {
      if (o->GetComponent<NetworkView>()->ownerActorNr() == actor) return o;
    }
    return nullptr;
  }

  SimHarness sim;
  std::vector<std::unique_ptr<Recorder>> recorders;
};

TEST(SessionResumeTest, ACutShorterThanTheTtlResumesTheSameSlotAndTheOthersSeeNoLeave) {
  // One cut is short and one uses up most of the 20 s TTL; each gets a fresh room, so nothing
  // carries over between them.
  for (double cut : {3.0, 15.0}) {
    SCOPED_TRACE("cut of " + std::to_string(cut) + " s");
    ResumeRoom room(4);
    const int guest = 2;
    RoomClient& c = room.sim.client(guest);
    const std::int32_t actor = c.LocalPlayer().actorNumber;
    const std::int32_t objectView = room.ObjectOf(guest, guest)->GetComponent<NetworkView>()->viewId;
    const double start = room.sim.now();
    std::vector<std::size_t> seenBefore;
    // Remembers how many events each probe already has, so that joins and property changes from
    // the setup are not mistaken for effects of the cut.
    for (int i = 0; i < 4; ++i) seenBefore.push_back(room.Probe(i).events.size());
    ASSERT_TRUE(room.sim.CutLink(guest, cut));

    // While the link is down: the master writes the room and calls everyone, and the
    // cut-off player writes its score and makes two calls, one long before the link
    // comes back and one just before.
    room.sim.RunFor(0.5);
    room.sim.client(0).SetRoomProperties({{"Round", engine::Value(2)}});
    ControllerView(room.sim.app(0))->Call("Ping", RpcTarget::All, std::string("during"));
    ControllerView(room.sim.app(guest))->Call("Ping", RpcTarget::Others, std::string("early"));
    // With the half second already run, this stops 0.5 s before the link returns. For the 3 s cut,
    // "early" is sent at 0.5 s and "late" at 2.5 s, so they wait about 2.5 s and 0.5 s; for the 15
    // s cut, about 14.5 s and 0.5 s.
    room.sim.RunFor(cut - 1.0);
    c.SetPlayerProperties(c.LocalPlayer(), {{"Score", engine::Value(6)}});
    ControllerView(room.sim.app(guest))->Call("Ping", RpcTarget::Others, std::string("late"));
    EXPECT_TRUE(c.InRoom());
    // Both conditions are needed: not resuming could also be true before the client has noticed
    // the cut, so the clock must first pass the moment the link returns.
    ASSERT_TRUE(room.sim.RunUntil([&] { return room.sim.now() > start + cut && !c.IsResuming(); }, 5));
    room.sim.RunFor(0.5);  // what it held reaches the others

    EXPECT_TRUE(c.InRoom());
    EXPECT_EQ(c.LocalPlayer().actorNumber, actor);
    EXPECT_FALSE(Has(room.recorders[guest]->events, "disconnected"));
    EXPECT_TRUE(Has(room.Probe(guest).events, "rpc:during<Player1"));
    EXPECT_TRUE(Has(room.Probe(guest).events, "room:Round=2"));
    engine::GameObject* own = room.ObjectOf(guest, guest);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetComponent<NetworkView>()->viewId, objectView);
    EXPECT_TRUE(own->GetComponent<NetworkView>()->IsMine());
    for (int other : {0, 1, 3}) {
      SCOPED_TRACE("client " + std::to_string(other));
      // Copies only what arrived since the cut began, using the count saved for this client.
      const std::vector<std::string> events(room.Probe(other).events.begin() + std::ptrdiff_t(seenBefore[std::size_t(other)]),
                                            room.Probe(other).events.end());
      EXPECT_FALSE(Has(events, "inactive:Player3"));
      EXPECT_FALSE(Has(events, "left:Player3"));
      EXPECT_FALSE(Has(events, "entered:Player3"));
      EXPECT_TRUE(Has(events, "player:Player3:Score=6"));
      EXPECT_TRUE(Has(events, "rpc:late<Player3"));
      EXPECT_FALSE(Has(events, "rpc:early<Player3")) << "a call held past its moment is dropped";
      Player* p = room.sim.client(other).CurrentRoom()->GetPlayer(actor);
      ASSERT_NE(p, nullptr);
      EXPECT_FALSE(p->isInactive);
      EXPECT_NE(room.ObjectOf(guest, other), nullptr);
    }
    // Its streams flow again.
    NetProbe* copy = room.ObjectOf(guest, 0)->GetComponent<NetProbe>();
    // A counter read twice, half a second apart, proves that new stream data is arriving and not
    // just that the object survived.
    int before = copy->streamReads;
    room.sim.RunFor(0.5);
    EXPECT_GT(copy->streamReads, before);
  }
}

TEST(SessionResumeTest, WhileTheLinkIsDownTheOthersHoldThePlayerAsPaused) {
  ResumeRoom room(3);
  ASSERT_TRUE(room.sim.CutLink(2, 10));
  room.sim.RunFor(4);  // the server has noticed the silence by now
  Player* p = room.sim.client(0).CurrentRoom()->GetPlayer(room.sim.client(2).LocalPlayer().actorNumber);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->isInactive);
  EXPECT_NE(room.ObjectOf(2, 0), nullptr) << "its object stays in the room";
  // The pause shows in the player's `isInactive` flag, checked above, without an "inactive" event
  // reaching the probe.
  EXPECT_FALSE(Has(room.Probe(0).events, "inactive:Player3"));
  EXPECT_TRUE(room.sim.client(2).IsResuming());
  // The link has been down for 4 s of a 20 s TTL, so a bound of 10 leaves several seconds of
  // slack.
  EXPECT_GT(room.sim.client(2).ResumeSecondsLeft(), 10);
}

TEST(SessionResumeTest, ACutLongerThanTheTtlEndsAsALostConnection) {
  ResumeRoom room(3);
  ASSERT_TRUE(room.sim.CutLink(2, 40));
  // At 30 s the TTL has passed by 10 s but the 40 s cut is still on. Client and server therefore
  // each have to end the session by themselves, with no message between them.
  room.sim.RunFor(30);
  EXPECT_TRUE(Has(room.recorders[2]->events, "disconnected"));
  EXPECT_EQ(room.sim.client(2).CurrentRoom(), nullptr);
  EXPECT_FALSE(room.sim.client(2).IsResuming());
  for (int other : {0, 1}) {
    EXPECT_TRUE(Has(room.Probe(other).events, "left:Player3"));
    EXPECT_EQ(room.ObjectOf(2, other), nullptr);
  }
}

TEST(SessionResumeTest, AMasterWhoseDropWasNoticedComesBackAsAPlainPlayer) {
  ResumeRoom room(3);
  ASSERT_TRUE(room.sim.client(0).IsMasterClient());
  const std::size_t seen = room.Probe(0).events.size();
  ASSERT_TRUE(room.sim.CutLink(0, 5));
  ASSERT_TRUE(room.sim.RunUntil([&] { return room.sim.now() > 5 && !room.sim.client(0).IsResuming(); }, 10));
  room.sim.RunFor(0.5);
  EXPECT_TRUE(room.sim.client(0).InRoom());
  EXPECT_FALSE(room.sim.client(0).IsMasterClient());
  EXPECT_TRUE(room.sim.client(1).IsMasterClient()) << "the role went on when the server noticed the drop";
  // The resumed client hears of the hand-over once, as it happened.
  std::vector<std::string> after(room.Probe(0).events.begin() + std::ptrdiff_t(seen), room.Probe(0).events.end());
  EXPECT_EQ(std::count(after.begin(), after.end(), "master:Player2"), 1);
  // The count above would still pass if other hand-overs were reported as well. This one counts
  // every event that starts with "master:", so exactly one in total means no intermediate master
  // was announced.
  EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const std::string& e) { return e.rfind("master:", 0) == 0; }), 1);
}

// A hand-driven player of room "R" whose secret the test reads.
struct RawPlayer {
  // The peer is polled inside the wait condition, because a raw peer takes in its messages only
  // when polled; the tests below do the same in their waits. Hello is sent here, so a caller can
  // send its join, create or resume request straight away.
  RawPlayer(SimHarness& sim, const std::string& nick, const std::string& ticket = "")
      : peer(*sim.loopback(), kSimServerAddress) {
    sim.RunUntil([&] { peer.Poll(); return peer.connected; }, 2);
    peer.Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, nick, ticket});
  }
  // Returns the latest secret received, or an empty vector before one has arrived, which lets the
  // waits below use it as the sign that the player is in its room.
  std::vector<std::uint8_t> Secret() const {
    auto s = peer.All<SessionSecretMsg>(Op::SessionSecret);
    return s.empty() ? std::vector<std::uint8_t>{} : s.back().secret;
  }
  RawPeer peer;
};

TEST(SessionResumeTest, AResumeWithAWrongOrExpiredSecretIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    // Builds the secret to present from two real ones: that of the waiting slot in "R" and that of
    // the player in room "S".
    std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>& own,
                                            const std::vector<std::uint8_t>& otherRoom)>
        secret;
    double waitSeconds;
    const char* room;
    ErrorCode code;
  };
  // For a room that exists, the answer is the same whether the secret is made up, altered, from
  // another room or expired. Only a missing room gets a different code.
  const std::vector<Case> cases = {
      {"a guessed secret", [](auto&, auto&) { return std::vector<std::uint8_t>(32, 0x5a); }, 0, "R",
       ErrorCode::SessionUnknown},
      {"the own secret with one bit flipped",
       [](auto& own, auto&) {
         auto s = own;
         s[7] ^= 1;
         return s;
       },
       0, "R", ErrorCode::SessionUnknown},
      {"another room's secret", [](auto&, auto& other) { return other; }, 0, "R",
       ErrorCode::SessionUnknown},
      {"the own secret for another room", [](auto& own, auto&) { return own; }, 0, "S",
       ErrorCode::SessionUnknown},
      {"the own secret after the TTL", [](auto& own, auto&) { return own; }, 3, "R",
       ErrorCode::SessionUnknown},
      {"the own secret for a room that does not exist", [](auto& own, auto&) { return own; }, 0,
       "Nowhere", ErrorCode::RoomNotFound},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The 2 s TTL separates the cases: with no extra wait the attempt starts about 0.2 s after the
    // drop, well inside it, and with the 3 s wait at about 3.2 s, past it.
    ResumeRoom room(2, 2000);
    auto joined = std::make_unique<RawPlayer>(room.sim, "Raw");
    joined->peer.Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
    // Stays connected for the whole case, so room "S" exists and its secret belongs to a live
    // session when it is tried against "R".
    RawPlayer elsewhere(room.sim, "Other");
    CreateRoomMsg create;
    create.name = "S";
    create.playerTtlMs = 2000;
    elsewhere.peer.Send(Op::CreateRoom, create);
    ASSERT_TRUE(room.sim.RunUntil([&] {
      joined->peer.Poll();
      elsewhere.peer.Poll();
      return !joined->Secret().empty() && !elsewhere.Secret().empty();
    }, 2));
    const std::vector<std::uint8_t> own = joined->Secret();
    const std::int32_t actor = joined->peer.All<RoomJoinedMsg>(Op::RoomJoined).back().localActor;
    joined.reset();  // its connection ends; the slot waits
    room.sim.RunFor(0.2 + k.waitSeconds);

    RawPlayer thief(room.sim, "Thief");
    thief.peer.Send(Op::Resume, ResumeMsg{k.room, k.secret(own, elsewhere.Secret()), 0});
    ASSERT_TRUE(room.sim.RunUntil([&] { thief.peer.Poll(); return thief.peer.Count(Op::Error) > 0; }, 2));
    ErrorMsg e = thief.peer.All<ErrorMsg>(Op::Error).back();
    EXPECT_EQ(e.op, static_cast<std::uint8_t>(Op::Resume));
    EXPECT_EQ(e.code, k.code) << e.message;
    EXPECT_EQ(thief.peer.Count(Op::Resumed), 0u);
    // Gives any room state sent after the refusal time to arrive before the count is checked.
    room.sim.RunFor(0.2);
    EXPECT_EQ(thief.peer.Count(Op::Instantiated), 0u) << "it is told nothing of the room";
    // The slot is as it was: still waiting within the TTL, gone after it.
    Player* slot = room.sim.client(0).CurrentRoom()->GetPlayer(actor);
    if (k.waitSeconds == 0) {
      ASSERT_NE(slot, nullptr);
      EXPECT_TRUE(slot->isInactive);
      // Resuming with the unaltered secret shows that the refused attempt neither used up the
      // secret nor took the slot.
      RawPlayer owner(room.sim, "Raw");
      owner.peer.Send(Op::Resume, ResumeMsg{"R", own, 0});
      ASSERT_TRUE(room.sim.RunUntil([&] { owner.peer.Poll(); return owner.peer.Count(Op::Resumed) > 0; }, 2))
          << "the right secret still works";
      EXPECT_EQ(owner.peer.All<ResumedMsg>(Op::Resumed).back().actor, actor);
    } else {
      EXPECT_EQ(slot, nullptr);
    }
  }
}

// On a server that admits connections for accounts, the secret alone is not enough: a
// connection admitted for another account (or for none) cannot take the slot.
TEST(SessionResumeTest, ASlotAdmittedForAnAccountGoesBackOnlyToThatAccount) {
  // The two full clients connect before the admission check is installed, so it applies to the raw
  // players that follow.
  ResumeRoom room(2, 2000);
  // Here a ticket is simply the name of the account it admits.
  room.sim.server()->SetHelloCheck([](const std::string& ticket) { return HelloAdmission{true, ticket, ""}; });
  auto owner = std::make_unique<RawPlayer>(room.sim, "Raw", "account-1");
  owner->peer.Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
  ASSERT_TRUE(room.sim.RunUntil([&] { owner->peer.Poll(); return !owner->Secret().empty(); }, 2));
  const std::vector<std::uint8_t> own = owner->Secret();
  const std::int32_t actor = owner->peer.All<RoomJoinedMsg>(Op::RoomJoined).back().localActor;
  owner.reset();
  room.sim.RunFor(0.2);
  for (const char* other : {"account-2", ""}) {
    SCOPED_TRACE(other);
    // Nickname, room and secret all match the owner's, which leaves the account as the only reason
    // for a refusal.
    RawPlayer thief(room.sim, "Raw", other);
    thief.peer.Send(Op::Resume, ResumeMsg{"R", own, 0});
    ASSERT_TRUE(room.sim.RunUntil([&] { thief.peer.Poll(); return thief.peer.Count(Op::Error) > 0; }, 2));
    EXPECT_EQ(thief.peer.All<ErrorMsg>(Op::Error).back().code, ErrorCode::SessionUnknown);
    EXPECT_EQ(thief.peer.Count(Op::Resumed), 0u);
  }
  // Runs after both refusals and within the same 2 s TTL, so it also shows that they left the slot
  // waiting for its owner.
  RawPlayer back(room.sim, "Raw", "account-1");
  back.peer.Send(Op::Resume, ResumeMsg{"R", own, 0});
  ASSERT_TRUE(room.sim.RunUntil([&] { back.peer.Poll(); return back.peer.Count(Op::Resumed) > 0; }, 2));
  EXPECT_EQ(back.peer.All<ResumedMsg>(Op::Resumed).back().actor, actor);
}

TEST(SessionResumeTest, TheServerCapsTheTtlARoomAsksFor) {
  // No full clients are needed: the cap is read from the message a raw creator receives.
  SimOptions o = NetOptions(0);
  o.serverLimits.maxPlayerTtlMs = 5000;
  SimHarness sim(o);
  for (std::uint32_t asked : {2000u, 20'000u}) {
    RawPlayer creator(sim, "Creator");
    CreateRoomMsg create;
    create.name = "R" + std::to_string(asked);
    create.playerTtlMs = asked;
    creator.peer.Send(Op::CreateRoom, create);
    ASSERT_TRUE(sim.RunUntil([&] { creator.peer.Poll(); return !creator.Secret().empty(); }, 2));
    // The player is told the TTL actually granted: 2000 is under the cap and stays 2000, while
    // 20000 comes back as 5000.
    EXPECT_EQ(creator.peer.All<SessionSecretMsg>(Op::SessionSecret).back().playerTtlMs, std::min(asked, 5000u));
  }
}

}  // namespace
}  // namespace hf::net
