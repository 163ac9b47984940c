// Hostile peers against the real server over real UDP: each case lets one kind of
// attacker loose next to two honest players in room "R" and checks that the attacker
// is refused or dropped with a reason, that honest players can still get in, and that
// the honest pair receives every remote call it sent each other meanwhile.
#include <gtest/gtest.h>
#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NetFixture.h"
#include "RawPeer.h"
#include "net/transport/EnetTransport.h"

namespace hf::net::testing {
namespace {

using engine::CustomValue;
using engine::Value;
using engine::ValueDict;

// CPU time of the calling thread. The server, the Apps and the raw peers all run on the
// test's thread, so a round trip timed on it is the work done between request and
// answer; wall time would also count every wait for a core on a busy machine.
struct ThreadCpuClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ThreadCpuClock>;
  static constexpr bool is_steady = true;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
  }
};

// A hand-driven UDP client straight on ENet, so it can do what RoomClient never would:
// stay silent, send a packet over the limit, or stop reading.
// Megabytes over real ENet on a machine that may be running many tests at once: a
// generous deadline, never a measure of speed.
constexpr double kBulkSeconds = 90;

class RawUdpPeer : public Inbox {
 public:
  explicit RawUdpPeer(std::uint16_t port) {
    host_ = enet_host_create(nullptr, 1, 2, 0, 0);
    host_->maximumPacketSize = 4 * kMaxReliablePacket;
    ENetAddress address{};
    enet_address_set_host(&address, "127.0.0.1");
    address.port = port;
    peer_ = enet_host_connect(host_, &address, 2, 0);
    enet_host_flush(host_);
  }
  ~RawUdpPeer() {
    if (peer_ && !disconnected) enet_peer_disconnect_now(peer_, 0);
    enet_host_destroy(host_);
  }
  RawUdpPeer(const RawUdpPeer&) = delete;
  RawUdpPeer& operator=(const RawUdpPeer&) = delete;

  template <class Body>
  void Send(Op op, const Body& body, Channel channel = Channel::Reliable) {
    PacketBuilder p;
    p.Add(op, body);
    SendBytes(p.bytes(), channel);
  }
  void SendBytes(const std::vector<std::uint8_t>& bytes, Channel channel = Channel::Reliable) {
    bool reliable = channel == Channel::Reliable;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer_, reliable ? 0 : 1, packet);
    enet_host_flush(host_);
  }
  void Hello(const std::string& nickname, const std::string& version = kVersion) {
    Send(Op::Hello, HelloMsg{kProtocolVersion, version, nickname});
  }

  void Poll() {
    ENetEvent ev;
    while (enet_host_service(host_, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) connected = true;
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT) disconnected = true;
      if (ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
      std::span<const std::uint8_t> data(ev.packet->data, ev.packet->dataLength);
      ForEachMessage(data, 1 << 20, [&](std::uint8_t op, WireReader& body) {
        auto rest = body.Take(body.remaining(), "body");
        if (op == static_cast<std::uint8_t>(Op::TimeResponse)) {
          TimeResponseMsg m;
          WireReader r(rest);
          if (ReadBody(r, m, DecodeContext{})) {
            auto sent = ThreadCpuClock::time_point(ThreadCpuClock::duration(m.clientTimeUs));
            worstRoundTrip = std::max(worstRoundTrip, ThreadCpuClock::now() - sent);
          }
        }
        received.emplace_back(static_cast<Op>(op), Bytes(rest.begin(), rest.end()));
      });
      enet_packet_destroy(ev.packet);
    }
  }

  // Errors this peer was sent, with their messages.
  std::vector<ErrorMsg> Errors() const { return All<ErrorMsg>(Op::Error); }
  bool ToldAndDropped(const std::string& fragment) const {
    if (!disconnected) return false;
    for (auto& e : Errors()) {
      if (e.message.find(fragment) != std::string::npos) return true;
    }
    return false;
  }
  std::int32_t Actor() const {
    auto joined = All<RoomJoinedMsg>(Op::RoomJoined);
    return joined.empty() ? 0 : joined.back().localActor;
  }

  bool connected = false, disconnected = false;
  // Of the time requests stamped with ThreadCpuClock.
  ThreadCpuClock::duration worstRoundTrip{};

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

// Two honest players in "R", hostile peers around them, and the pings between the two.
struct Arena {
  explicit Arena(ServerLimits limits, RoomOptions room) : sim([&] {
    SimOptions o = NetOptions(2);
    o.transport = SimTransport::Enet;
    o.serverLimits = limits;
    return o;
  }()) {
    EnterRoom(0, room);
    EnterRoom(1, room);
  }

  void EnterRoom(int i, const RoomOptions& room) {
    RoomClient& c = sim.client(i);
    c.automaticallySyncScene = true;
    c.SetNickName(sim.app(i).label());
    c.ConnectUsingSettings(kVersion);
    ASSERT_TRUE(sim.RunUntil([&] { return c.InLobby(); }, 5));
    if (i == 0) {
      c.CreateRoom("R", room);
      ASSERT_TRUE(sim.RunUntil([&] { return c.InRoom(); }, 5));
      c.LoadLevel("Arena");
    } else {
      c.JoinRoom("R");
      ASSERT_TRUE(sim.RunUntil([&] { return c.InRoom(); }, 5));
    }
    ASSERT_TRUE(sim.RunUntil([&] { return ControllerView(sim.app(i)) != nullptr; }, 5));
  }

  // A raw peer, connected; the arena owns it until Close.
  RawUdpPeer* Raw() {
    raws.push_back(std::make_unique<RawUdpPeer>(sim.enetPort()));
    RawUdpPeer* p = raws.back().get();
    Until([&] { return p->connected; });
    return p;
  }
  RawUdpPeer* Joined(const std::string& nickname) {
    RawUdpPeer* p = Raw();
    p->Hello(nickname);
    p->Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
    if (!Until([&] { return p->Actor() != 0; })) ADD_FAILURE() << nickname << " never joined";
    return p;
  }

  // One frame for everyone: player 1 pings player 2, the server runs, raw peers read
  // (all but those told to stop reading).
  void Step() {
    if (NetworkView* v = ControllerView(sim.app(0)); v && pinging && sim.client(0).InRoom()) {
      sim.client(0).Rpc(*v, "Ping", RpcTarget::Others, {Value("p")});
      ++pingsSent;
    }
    sim.Step();
    for (auto& r : raws) {
      if (std::find(deaf.begin(), deaf.end(), r.get()) == deaf.end()) r->Poll();
    }
  }
  void Close(RawUdpPeer* p) {
    std::erase(deaf, p);
    std::erase_if(raws, [&](auto& r) { return r.get() == p; });
  }
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / sim.options().frameRate) Step();
  }
  // Steps until `done`, for at most `seconds` of wall-clock time. Frames are paced to the
  // wall clock, but after a slow stretch they run back to back to catch up, so counting
  // frames would cut the wait short on a loaded machine.
  bool Until(const std::function<bool()>& done, double seconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  // A third honest player joins "R" (or just reaches the lobby).
  bool HonestJoins(bool room = true) {
    int i = sim.AddClient();
    RoomClient& c = sim.client(i);
    c.SetNickName(sim.app(i).label());
    c.ConnectUsingSettings(kVersion);
    if (!Until([&] { return c.InLobby(); })) return false;
    if (!room) return true;
    c.JoinRoom("R");
    return Until([&] { return c.InRoom(); });
  }
  std::size_t PingsReceived() {
    NetProbe* probe = ControllerProbe(sim.app(1));
    if (!probe) return 0;
    return static_cast<std::size_t>(std::count(probe->events.begin(), probe->events.end(), "rpc:p<Player1"));
  }

  SimHarness sim;
  std::vector<std::unique_ptr<RawUdpPeer>> raws;
  std::vector<RawUdpPeer*> deaf;  // connected, but no longer reading
  std::size_t pingsSent = 0;
  bool pinging = true;
};

struct Case {
  const char* name;
  std::function<void(ServerLimits&, RoomOptions&)> tune;
  std::function<void(Arena&)> attack;
};

ValueDict Listed(std::size_t bytes) {
  // "Listed" (6) + tag (1) + length (2) + the string: exactly `bytes` of listed properties.
  // and close to the most a room's properties may hold besides.
  return {{"Listed", Value(std::string(bytes - 9, 'l'))},
          {"Big1", Value(std::string(30 * 1024, 'b'))},
          {"Big2", Value(std::string(30 * 1024, 'b'))}};
}

const Case kCases[] = {
    {"poisoned values are refused and a late joiner then joins", {},
     [](Arena& a) {
       RawUdpPeer* raw = a.Joined("Poisoner");
       std::int32_t actor = raw->Actor();
       // A custom type nobody registered, in its own properties and in remote calls.
       raw->Send(Op::SetPlayerProps, PropsMsg{actor, {{"Skin", Value(CustomValue{0x7e, {1, 2}})}}});
       for (int i = 0; i < 3; ++i) {
         raw->Send(Op::Rpc, RpcMsg{1, "Ping", RpcTarget::Others, 0, {Value(CustomValue{0x7d, {}})}});
       }
       ASSERT_TRUE(a.Until([&] { return raw->Errors().size() == 4; }));
       EXPECT_EQ(raw->Errors()[0].op, static_cast<std::uint8_t>(Op::SetPlayerProps));
       EXPECT_TRUE(a.HonestJoins());
       for (int i = 0; i < a.sim.size(); ++i) EXPECT_EQ(a.sim.client(i).stats().messagesMalformed, 0u);
     }},
    {"rooms of maximal listed properties all reach a new lobby member", {},
     [](Arena& a) {
       std::vector<RawUdpPeer*> hosts;
       for (int i = 0; i < 17; ++i) {
         hosts.push_back(a.Raw());
         hosts.back()->Hello("Host" + std::to_string(i));
         hosts.back()->Send(Op::CreateRoom, CreateRoomMsg{"L" + std::to_string(i), 4, true, true, 0,
                                                          Listed(kMaxListedPropertyBytes), {"Listed"}, {}});
       }
       RawUdpPeer* greedy = a.Raw();
       greedy->Hello("Greedy");
       greedy->Send(Op::CreateRoom, CreateRoomMsg{"Over", 4, true, true, 0, Listed(kMaxListedPropertyBytes + 1),
                                                  {"Listed"}, {}});
       ASSERT_TRUE(a.Until([&] { return a.sim.server()->roomCount() == 18 && greedy->Count(Op::JoinFailed) == 1; }))
           << a.sim.server()->roomCount() << " rooms; " << a.sim.server()->StatusLine();
       ASSERT_TRUE(a.HonestJoins(/*room=*/false));
       RoomClient& late = a.sim.client(a.sim.size() - 1);
       ASSERT_TRUE(a.Until([&] { return late.RoomList().size() == 18; }));
       for (auto& r : late.RoomList()) {
         if (r.name == "R") continue;
         EXPECT_EQ(r.props.at("Listed").get<std::string>()->size(), kMaxListedPropertyBytes - 9);
       }
     }},
    {"a room of 4096 maximal cached objects admits a late joiner",
     [](ServerLimits&, RoomOptions& room) { room.maxPlayers = 16; },
     [](Arena& a) {
       // Eight owners of 512 objects each, with the longest template names and every view
       // id of their range.
       std::vector<RawUdpPeer*> owners;
       for (int o = 0; o < 8; ++o) {
         owners.push_back(a.Joined("Owner" + std::to_string(o)));
         std::int32_t base = owners.back()->Actor() * kViewsPerActor;
         std::int32_t next = base + 1;
         PacketBuilder b;
         for (int k = 0; k < 512; ++k) {
           InstantiateMsg m;
           m.templateName = std::string(256, 'T');
           int views = k < 487 ? 2 : 1;
           for (int v = 0; v < views; ++v) m.viewIds.push_back(next++);
           b.Add(Op::Instantiate, m);
         }
         owners.back()->SendBytes(b.bytes());
         // Answered after everything before it: the objects are in.
         owners.back()->Send(Op::TimeRequest, TimeRequestMsg{0});
       }
       ASSERT_TRUE(a.Until([&] {
         return std::all_of(owners.begin(), owners.end(), [](RawUdpPeer* o) { return o->Count(Op::TimeResponse) > 0; });
       }, kBulkSeconds));
       RawUdpPeer* late = a.Joined("Late");
       ASSERT_TRUE(a.Until([&] { return late->Count(Op::Instantiated) == 4096; }, kBulkSeconds))
           << late->Count(Op::Instantiated) << " of 4096 arrived";
       EXPECT_TRUE(a.HonestJoins());
       for (RawUdpPeer* o : owners) EXPECT_TRUE(o->Errors().empty());
     }},
    {"silent peers are dropped at the deadline, and one over the limit is told the server is full",
     [](ServerLimits& l, RoomOptions&) {
       l.maxPeers = 12;
       l.handshakeTimeoutUs = 500'000;
     },
     [](Arena& a) {
       std::vector<RawUdpPeer*> silent;
       for (int i = 0; i < 10; ++i) silent.push_back(a.Raw());
       RawUdpPeer* over = a.Raw();
       ASSERT_TRUE(a.Until([&] { return over->disconnected; }));
       EXPECT_EQ(over->Errors().at(0).code, ErrorCode::ServerFull);
       ASSERT_TRUE(a.Until([&] {
         return std::all_of(silent.begin(), silent.end(), [](RawUdpPeer* s) { return s->ToldAndDropped("no Hello"); });
       }));
       EXPECT_TRUE(a.HonestJoins());
       EXPECT_EQ(a.sim.server()->stats().drops_of(DropReason::Handshake), 10u);
     }},
    {"one address cannot take every connection",
     [](ServerLimits& l, RoomOptions&) { l.maxPeersPerAddress = 4; },
     [](Arena& a) {
       RawUdpPeer* first = a.Raw();
       RawUdpPeer* second = a.Raw();
       first->Hello("A");
       second->Hello("B");
       RawUdpPeer* third = a.Raw();
       ASSERT_TRUE(a.Until([&] { return third->ToldAndDropped("too many connections from this address"); }));
       EXPECT_FALSE(first->disconnected || second->disconnected);
     }},
    {"join-and-leave cycles never make a TTL room refuse a real player",
     [](ServerLimits&, RoomOptions& room) {
       room.maxPlayers = 4;
       // Long enough that the refused join below is answered within it on a busy machine.
       room.playerTtlMs = 3000;
     },
     [](Arena& a) {
       RawUdpPeer* cycler = a.Joined("Cycler");
       std::int32_t actor = cycler->Actor();
       for (int i = 0; i < 20; ++i) {
         cycler->Send(Op::LeaveRoom, LeaveRoomMsg{true});
         cycler->Send(Op::JoinRoom, JoinRoomMsg{"R", {}});
         ASSERT_TRUE(a.Until([&] { return cycler->Count(Op::RoomJoined) == std::size_t(i) + 2; }));
         EXPECT_EQ(cycler->Actor(), actor) << "a rejoin takes its own slot back";
       }
       EXPECT_TRUE(a.HonestJoins());  // the fourth slot
       // A player who drops out keeps its slot for the TTL, then the slot is freed.
       a.Close(cycler);
       a.Run(0.2);
       int i = a.sim.AddClient();
       RoomClient& c = a.sim.client(i);
       c.SetNickName("Fifth");
       c.ConnectUsingSettings(kVersion);
       ASSERT_TRUE(a.Until([&] { return c.InLobby(); }));
       c.JoinRoom("R");
       ASSERT_TRUE(a.Until([&] { return c.state() != ClientState::Joining; }));
       EXPECT_FALSE(c.InRoom()) << "the dropped player's slot is still waiting";
       ASSERT_TRUE(a.Until([&] { return c.InLobby(); }));
       // The server frees the slot on its own clock; the room's players hear of it.
       ASSERT_TRUE(
           a.Until([&] { return Has(ControllerProbe(a.sim.app(0))->events, "left:Cycler"); }));
       c.JoinRoom("R");
       EXPECT_TRUE(a.Until([&] { return c.InRoom(); }));
     }},
    {"a flooder is cut off while an honest member's ping stays low", {},
     [](Arena& a) {
       RawUdpPeer* deaf = a.Joined("Deaf");  // a member that stops reading
       RawUdpPeer* flooder = a.Joined("Flooder");
       RawUdpPeer* honest = a.Raw();
       honest->Hello("Honest");
       a.deaf.push_back(deaf);
       RpcMsg call{1, "Blob", RpcTarget::Player, deaf->Actor(), {Value(engine::Bytes(200 * 1000, 7))}};
       for (int i = 0; i < 100 && !flooder->disconnected; ++i) {
         for (int k = 0; k < 4; ++k) flooder->Send(Op::Rpc, call);
         honest->Send(Op::TimeRequest,
                      TimeRequestMsg{ThreadCpuClock::now().time_since_epoch().count()});
         a.Step();
       }
       EXPECT_TRUE(flooder->ToldAndDropped("over the budget"));
       for (int i = 0; i < 10; ++i) {
         honest->Send(Op::TimeRequest,
                      TimeRequestMsg{ThreadCpuClock::now().time_since_epoch().count()});
         a.Step();
       }
       EXPECT_GE(honest->Count(Op::TimeResponse), 10u);
       double worstMs = std::chrono::duration<double, std::milli>(honest->worstRoundTrip).count();
       EXPECT_LT(worstMs, 50.0);
     }},
    {"a stream flooder within its own byte budget gets its share of each receiver, then is dropped",
     [](ServerLimits& l, RoomOptions&) {
       // Three others in the room: 480 KiB a second sent becomes 1.4 MiB passed on.
       l.fanOutBytesPerSecond = 512.0 * 1024;
       l.fanOutBurst = 1024.0 * 1024;
     },
     [](Arena& a) {
       RawUdpPeer* listener = a.Joined("Listener");
       RawUdpPeer* flooder = a.Joined("Flooder");
       const SerializeMsg junk({ViewStream(1, {Value(engine::Bytes(1000, 7))})});
       std::size_t sent = 0;
       for (int frame = 0; frame < 1000 && !flooder->disconnected; ++frame) {
         for (int k = 0; k < 10; ++k, ++sent) flooder->Send(Op::Serialize, junk, Channel::Unsequenced);
         a.Step();
       }
       EXPECT_TRUE(flooder->ToldAndDropped("bytes a second sent on to the room"));
       const std::size_t relayed = listener->Count(Op::SerializeEvent);
       EXPECT_LT(relayed, sent / 2) << "the listener's downlink was shared, not handed to the flooder";
       EXPECT_GT(relayed, 0u) << "slowed, not cut off at once";
       EXPECT_GT(a.sim.server()->stats().streamsThrottled, 0u);
     }},
    {"one-off game versions leave no lobbies behind", {},
     [](Arena& a) {
       std::vector<RawUdpPeer*> visitors;
       for (int i = 0; i < 20; ++i) {
         visitors.push_back(a.Raw());
         visitors.back()->Hello("V", "build-" + std::to_string(i));
         visitors.back()->Send(Op::JoinLobby, EmptyMsg{});
         if (i % 4 == 0) visitors.back()->Send(Op::CreateRoom, CreateRoomMsg{"Mine", 2, true, true, 500, {}, {}, {}});
       }
       ASSERT_TRUE(a.Until([&] { return a.sim.server()->lobbyCount() == 21; }));
       for (RawUdpPeer* v : visitors) a.Close(v);
       EXPECT_TRUE(a.Until([&] { return a.sim.server()->lobbyCount() == 1; }));
       EXPECT_GE(a.sim.server()->stats().lobbiesFreed, 20u);
     }},
    {"malformed and oversized input gets a reason before the drop", {},
     [](Arena& a) {
       RawUdpPeer* garbled = a.Joined("Garbled");
       for (int i = 0; i < 5; ++i) garbled->SendBytes({static_cast<std::uint8_t>(Op::SetMaster), 1, 0xff});
       ASSERT_TRUE(a.Until([&] { return garbled->ToldAndDropped("too many malformed messages"); }));
       EXPECT_EQ(garbled->Errors().size(), 6u);  // one for each message, one for the drop
       RawUdpPeer* big = a.Joined("Big");
       big->SendBytes(std::vector<std::uint8_t>(kMaxReliablePacket + 1000, 0));
       EXPECT_TRUE(a.Until([&] { return big->ToldAndDropped("over the limit"); }));
     }},
};

class HostilePeerTest : public ::testing::TestWithParam<Case> {};

TEST_P(HostilePeerTest, HonestPlayersPlayOn) {
  const Case& c = GetParam();
  ServerLimits limits;
  RoomOptions room;
  room.maxPlayers = 8;
  if (c.tune) c.tune(limits, room);
  Arena a(limits, room);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  c.attack(a);
  a.pinging = false;
  // The last pings arrive, and anything arriving twice would have the time to show.
  a.Until([&] { return a.PingsReceived() >= a.pingsSent; });
  a.Run(0.3);
  EXPECT_TRUE(a.sim.client(0).InRoom() && a.sim.client(1).InRoom());
  EXPECT_GT(a.pingsSent, 0u);
  EXPECT_EQ(a.PingsReceived(), a.pingsSent) << "an honest player missed a remote call";
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostilePeerTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p) {
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

// At the limits themselves, over the loopback: the most rooms, each listing as much as a
// room may, and a room of players with the most properties each, reach a newcomer whole.
TEST(PagingTest, ListsAndSnapshotsAtTheirLimitsArriveWhole) {
  SimHarness sim(NetOptions(1));
  ServerLimits limits;
  std::vector<std::unique_ptr<RawPeer>> hosts;
  for (std::size_t i = 0; i < limits.maxRooms - 1; ++i) {
    hosts.push_back(std::make_unique<RawPeer>(*sim.loopback(), kSimServerAddress));
  }
  sim.Step();
  for (auto& h : hosts) h->Poll();
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    hosts[i]->Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "H"});
    hosts[i]->Send(Op::CreateRoom, CreateRoomMsg{std::string(200, 'a') + std::to_string(i), 255, true, true, 0,
                                                 Listed(kMaxListedPropertyBytes), {"Listed"}, {}});
  }
  sim.RunFor(0.2);
  ASSERT_EQ(sim.server()->roomCount(), limits.maxRooms - 1);

  // One more room, whose players carry the most properties a player may.
  std::vector<std::unique_ptr<RawPeer>> players;
  ValueDict heavy{{"Load", Value(std::string(kMaxPlayerPropertyBytes - 16, 'p'))}};
  for (int i = 0; i < 40; ++i) {
    players.push_back(std::make_unique<RawPeer>(*sim.loopback(), kSimServerAddress));
    sim.Step();
    players.back()->Poll();
    players.back()->Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "P" + std::to_string(i)});
    if (i == 0) {
      players.back()->Send(Op::CreateRoom, CreateRoomMsg{"Full", 255, true, true, 0, {}, {}, heavy});
    } else {
      players.back()->Send(Op::JoinRoom, JoinRoomMsg{"Full", heavy});
    }
    sim.Step();
  }

  RawPeer watcher(*sim.loopback(), kSimServerAddress);
  sim.Step();
  watcher.Poll();
  watcher.Send(Op::Hello, HelloMsg{kProtocolVersion, kVersion, "W"});
  watcher.Send(Op::JoinLobby, EmptyMsg{});
  sim.RunFor(0.1);
  watcher.Poll();
  EXPECT_GE(watcher.Count(Op::RoomListPage), 8u) << "the list of 1024 rooms comes in pages";

  RoomClient& c = sim.client(0);
  c.SetNickName("Newcomer");
  c.ConnectUsingSettings(kVersion);
  ASSERT_TRUE(sim.RunUntil([&] { return c.RoomList().size() == limits.maxRooms; }, 5));
  for (auto& r : c.RoomList()) {
    if (r.name == "Full") continue;
    EXPECT_EQ(r.props.size(), 1u) << r.name;
  }
  c.JoinRoom("Full");
  ASSERT_TRUE(sim.RunUntil([&] { return c.InRoom(); }, 5));
  ASSERT_EQ(c.PlayerList().size(), 41u);
  for (Player* p : c.PlayerList()) {
    if (p->isLocal) continue;
    EXPECT_EQ(p->customProperties.at("Load"), heavy.at("Load")) << p->nickName;
  }
}

}  // namespace
}  // namespace hf::net::testing
