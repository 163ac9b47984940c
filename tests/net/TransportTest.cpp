/*
 * Runs one set of transport expectations against two backends: an in-process network on a clock
 * moved by hand, and ENet over local sockets. Both wrap a transport in the same endpoint helper,
 * send packets that carry their own number, poll events into a log and read the numbers back to
 * judge loss, order and origin. The in-process tests advance the clock and then poll, so arrival
 * can be checked to the microsecond and a seeded run repeats exactly. The ENet tests run in real
 * time, so they pump their endpoints until a condition holds or a deadline passes. In both, the
 * connection must be up before a client sends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/transport/EnetTransport.h"
#include "net/transport/LoopbackTransport.h"
#include "net/transport/TimeSource.h"
#include "net/transport/Transport.h"
#include "net/transport/TransportLimits.h"

namespace hf::net {
namespace {

using Type = TransportEvent::Type;

// A transport and everything it has reported so far.
struct Endpoint {
  // Lets a test declare an endpoint first and have ConnectPair or Join fill it in. Until then t is
  // null, so Poll, Take and Send must not be called.
  Endpoint() = default;
  explicit Endpoint(std::unique_ptr<Transport> transport) : t(std::move(transport)) {}

  // Sole owner of the transport. Resetting it destroys the transport, which the tests use as a way
  // of leaving without calling Disconnect.
  std::unique_ptr<Transport> t;
  // Each Poll appends here and Take empties it, so Count and Has look at what has been gathered
  // since the last Take.
  std::vector<TransportEvent> events;

  void Poll() { t->Poll(events); }
  // Polls first and then moves the log out, leaving an empty one. The result therefore includes
  // events from earlier Poll calls as well as new ones.
  std::vector<TransportEvent> Take() {
    Poll();
    return std::exchange(events, {});
  }
  bool Send(PeerId peer, Channel channel, const Bytes& data) {
    return t->Send(peer, channel, data);
  }
  // Looks only at the log and does not poll, so news still waiting in the transport is not
  // counted.
  std::size_t Count(Type type) const {
    return static_cast<std::size_t>(std::count_if(
        events.begin(), events.end(), [&](const TransportEvent& e) { return e.type == type; }));
  }
  bool Has(Type type, PeerId peer) const {
    return std::any_of(events.begin(), events.end(),
                       [&](const TransportEvent& e) { return e.type == type && e.peer == peer; });
  }
};

// A packet that carries its sequence number and a pattern that shows corruption.
Bytes Numbered(std::uint32_t n, std::size_t size = 8) {
  // The buffer has at least four bytes while it is filled, so the number always fits. The resize
  // at the end cuts it back if a smaller size was asked for.
  Bytes b(std::max<std::size_t>(size, 4));
  // Low byte first: 258 is stored as 2, 1, 0, 0.
  for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  // The filler depends on both number and position, so mixed-up packets and shifted bytes show.
  // For n = 258, byte 4 is 8002 mod 256 = 66 and byte 5 is 67.
  for (std::size_t i = 4; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(n * 31 + i);
  b.resize(size);
  return b;
}

// Reverses the first four bytes of Numbered. Bytes missing from a short buffer count as zero, so
// an empty one gives 0.
std::uint32_t NumberOf(const Bytes& b) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4 && i < b.size(); ++i) n |= std::uint32_t{b[i]} << (8 * i);
  return n;
}

// Keeps the order of events, so one comparison with an expected list checks loss, order and
// duplicates together. Events of other types or on the other channel are skipped.
std::vector<std::uint32_t> Numbers(const std::vector<TransportEvent>& events, Channel channel) {
  std::vector<std::uint32_t> out;
  for (const TransportEvent& e : events) {
    if (e.type == Type::Received && e.channel == channel) out.push_back(NumberOf(e.data));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Loopback

class LoopbackTest : public ::testing::Test {
 protected:
  // The clock counts whole microseconds, so fractions of a millisecond survive: 2.5 ms becomes
  // 2500 us.
  void AdvanceMs(double ms) { clock.Advance(std::llround(ms * 1000.0)); }
  void AdvanceUs(std::int64_t us) { clock.Advance(us); }

  // Listens at `address` if `server` has no transport yet, connects `client`, and waits
  // until both sides are up. Returns the client's id on the server.
  PeerId ConnectPair(Endpoint& server, Endpoint& client, const std::string& address = "room") {
    if (!server.t) server.t = net.Listen(address);
    client.t = net.Connect(address);
    const LinkConditions& c = net.conditions();
    // Waits out the longest trip the current conditions allow plus a millisecond of margin, so one
    // poll per side is enough. With 30 ms latency and no jitter that is 31 ms.
    AdvanceMs(c.latencyMs + c.jitterMs + 1);
    const auto clientEvents = client.Take();
    EXPECT_EQ(clientEvents.size(), 1u);
    // The function returns a value, so it cannot use the fatal ASSERT macros. This return keeps
    // the indexing below in range and hands back 0 instead of an id.
    if (clientEvents.size() != 1) return 0;
    EXPECT_EQ(clientEvents[0].type, Type::Connected);
    EXPECT_EQ(clientEvents[0].peer, kServerPeer);
    // The server may also have heard from its other peers meanwhile.
    std::vector<PeerId> joined;
    // Take also discards whatever else the server had pending, so a test must read earlier server
    // events before it connects another client.
    for (const TransportEvent& e : server.Take()) {
      if (e.type == Type::Connected) joined.push_back(e.peer);
    }
    EXPECT_EQ(joined.size(), 1u);
    return joined.empty() ? 0 : joined.back();
  }

  // Must stay above net. Members are built in declaration order and destroyed in reverse, so the
  // clock exists before the network uses it and outlives it.
  VirtualTimeSource clock;
  LoopbackNetwork net{clock};
};

TEST_F(LoopbackTest, ConnectTakesOneTripAndGivesFreshIds) {
  net.SetConditions({.latencyMs = 30});
  Endpoint server{net.Listen("room")};
  ASSERT_TRUE(server.t);
  EXPECT_EQ(net.Listen("room"), nullptr) << "address already taken";

  Endpoint a{net.Connect("room")};
  EXPECT_FALSE(a.Send(kServerPeer, Channel::Reliable, Numbered(0))) << "not connected yet";
  // Tests both edges of the trip: at 29,999 us neither side has heard anything, and one
  // microsecond later both have.
  AdvanceUs(30'000 - 1);
  EXPECT_TRUE(a.Take().empty());
  EXPECT_TRUE(server.Take().empty());
  AdvanceUs(1);
  const auto atClient = a.Take(), atServer = server.Take();
  ASSERT_EQ(atClient.size(), 1u);
  EXPECT_EQ(atClient[0].type, Type::Connected);
  EXPECT_EQ(atClient[0].peer, kServerPeer);
  ASSERT_EQ(atServer.size(), 1u);
  EXPECT_EQ(atServer[0].type, Type::Connected);
  EXPECT_EQ(atServer[0].peer, 1u);
  EXPECT_TRUE(a.Send(kServerPeer, Channel::Reliable, Numbered(0)));

  // Ids count up and are not reused after a peer leaves.
  Endpoint b;
  EXPECT_EQ(ConnectPair(server, b), 2u);
  // Peer 2 leaves before the next client joins, so the 3 below shows that a free id is not handed
  // out again. ConnectPair filters out the server's Disconnected event.
  b.t.reset();
  Endpoint c;
  EXPECT_EQ(ConnectPair(server, c), 3u);

  // The address frees up with its listener; a new listener starts its ids afresh.
  server.t.reset();
  Endpoint again{net.Listen("room")};
  ASSERT_TRUE(again.t);
  Endpoint d;
  EXPECT_EQ(ConnectPair(again, d), 1u);
}

// A failed connect still yields a transport object. The failure comes as a Disconnected event
// after one trip, and a listener at another address hears nothing of it.
TEST_F(LoopbackTest, ConnectToNobodyReportsDisconnected) {
  net.SetConditions({.latencyMs = 10});
  Endpoint other{net.Listen("elsewhere")};
  Endpoint client{net.Connect("room")};
  AdvanceUs(10'000 - 1);
  EXPECT_TRUE(client.Take().empty());
  AdvanceUs(1);
  const auto events = client.Take();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, Type::Disconnected);
  EXPECT_EQ(events[0].peer, kServerPeer);
  EXPECT_FALSE(client.Send(kServerPeer, Channel::Reliable, Numbered(0)));
  EXPECT_TRUE(other.Take().empty());
}

// Every packet arrives no earlier than send + latency and no later than
// send + latency + jitter; with no jitter, exactly at send + latency.
TEST_F(LoopbackTest, DeliveryTimeFollowsLatencyAndJitter) {
  struct Case {
    Channel channel;
    double latencyMs, jitterMs;
  };
  const Case cases[] = {
      {Channel::Reliable, 25, 0},  {Channel::Unsequenced, 25, 0},  {Channel::Reliable, 0, 0},
      {Channel::Reliable, 40, 20}, {Channel::Unsequenced, 40, 20}, {Channel::Reliable, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << int(c.channel) << " latency " << c.latencyMs
                                    << " jitter " << c.jitterMs);
    // Each case gets its own clock and a network with the same seed, so cases cannot influence
    // each other and the drawn jitter is repeatable.
    VirtualTimeSource time;
    LoopbackNetwork network(time, 3);
    Endpoint server{network.Listen("room")};
    Endpoint client{network.Connect("room")};
    // The connection is made and its events are drained under the default conditions, so only
    // numbered packets are measured under the conditions of the case.
    time.Advance(1);
    server.Take();
    client.Take();
    network.SetConditions({.latencyMs = c.latencyMs, .jitterMs = c.jitterMs});
    const std::int64_t latencyUs = std::llround(c.latencyMs * 1000);
    const std::int64_t jitterUs = std::llround(c.jitterMs * 1000);

    if (c.jitterMs == 0) {
      ASSERT_TRUE(client.Send(kServerPeer, c.channel, Numbered(7)));
      time.Advance(latencyUs - 1);
      // With zero latency the packet is due the moment it is sent, so there is no earlier moment
      // at which it has to be absent.
      if (latencyUs > 0) {
        EXPECT_TRUE(server.Take().empty());
      }
      time.Advance(1);
      EXPECT_EQ(Numbers(server.Take(), c.channel), std::vector<std::uint32_t>{7});
      continue;
    }

    // Observed at 100 us resolution. Reliable packets go out faster than the jitter so
    // they queue behind each other; unsequenced ones slower, so none is overtaken.
    constexpr int kPackets = 100;
    constexpr std::int64_t kStepUs = 100;
    // Counted in 100 us steps. Reliable packets go out every 5 steps, or 500 us. For unsequenced
    // packets with 20 ms of jitter the gap is 10 * (200 + 1) = 2010 steps, or 201 ms, far more
    // than jitter can shift a packet.
    const int sendEvery = c.channel == Channel::Reliable ? 5 : 10 * (jitterUs / kStepUs + 1);
    // An arrival time of -1 means not seen yet. It lets the loop catch a second delivery and the
    // final check catch a lost packet.
    std::vector<std::int64_t> sentAt(kPackets), arrivedAt(kPackets, -1);
    // Leaves room for every send interval, then the longest trip, then two spare steps. The
    // reliable case with 40 ms latency and 20 ms jitter runs 100 * 5 + 600 + 2 = 1102 steps.
    const int steps = kPackets * sendEvery + int((latencyUs + jitterUs) / kStepUs) + 2;
    for (int step = 0, sent = 0; step < steps; ++step) {
      if (step % sendEvery == 0 && sent < kPackets) {
        sentAt[sent] = time.NowUs();
        ASSERT_TRUE(client.Send(kServerPeer, c.channel, Numbered(sent)));
        ++sent;
      }
      // Polling comes after the send and before the clock moves, so a packet without delay is
      // recorded at the time it was sent.
      for (const TransportEvent& e : server.Take()) {
        ASSERT_EQ(e.type, Type::Received);
        ASSERT_EQ(arrivedAt[NumberOf(e.data)], -1) << "delivered twice";
        arrivedAt[NumberOf(e.data)] = time.NowUs();
      }
      time.Advance(kStepUs);
    }
    std::int64_t minDelay = INT64_MAX, maxDelay = 0;
    for (int i = 0; i < kPackets; ++i) {
      ASSERT_GE(arrivedAt[i], 0) << "packet " << i << " never arrived";
      const std::int64_t delay = arrivedAt[i] - sentAt[i];
      EXPECT_GE(delay, latencyUs) << "packet " << i;
      // The bound is one step wider than the real one because an arrival is noticed only at a
      // poll: a packet due 59.95 ms after its send is recorded at 60 ms.
      EXPECT_LT(delay, latencyUs + jitterUs + kStepUs) << "packet " << i;
      minDelay = std::min(minDelay, delay);
      maxDelay = std::max(maxDelay, delay);
    }
    // Without this check, a network that ignored jitter would still pass the bounds above. With 20
    // ms of jitter, the slowest and fastest packets must differ by more than 10 ms.
    EXPECT_GT(maxDelay - minDelay, jitterUs / 2) << "jitter was not applied";
  }
}
TEST_F(LoopbackTest, ReliableIsCompleteAndInOrderUnderJitterAndLoss) {
  Endpoint server, client;
  const PeerId id = ConnectPair(server, client);
  net.SetConditions({.latencyMs = 5, .jitterMs = 40, .loss = 0.5});
  constexpr std::uint32_t kPackets = 3000;
  std::vector<TransportEvent> atServer, atClient;
  for (std::uint32_t i = 0; i < kPackets; ++i) {
    // The size follows from the number, running from 4 to 303 bytes and then starting over, so the
    // final loop can rebuild each expected payload from its number alone.
    ASSERT_TRUE(client.Send(kServerPeer, Channel::Reliable, Numbered(i, 4 + i % 300)));
    ASSERT_TRUE(server.Send(id, Channel::Reliable, Numbered(i)));
    // Four packets per 250 us is 16 per millisecond each way, so about 640 are sent within one 40
    // ms jitter span. That gives reordering plenty of chances to show.
    if (i % 4 == 0) AdvanceUs(250);
    client.t->Poll(atClient);
    server.t->Poll(atServer);
  }
  // The longest trip is 45 ms, so after 100 ms nothing can still be under way and a gap in the
  // numbers means a lost packet.
  AdvanceMs(100);
  client.t->Poll(atClient);
  server.t->Poll(atServer);

  std::vector<std::uint32_t> expected(kPackets);
  for (std::uint32_t i = 0; i < kPackets; ++i) expected[i] = i;
  EXPECT_EQ(Numbers(atServer, Channel::Reliable), expected);
  EXPECT_EQ(Numbers(atClient, Channel::Reliable), expected);
  for (const TransportEvent& e : atServer) {
    ASSERT_EQ(e.data, Numbered(NumberOf(e.data), 4 + NumberOf(e.data) % 300));
  }
}

// Sends `count` unsequenced packets, one per 100 us, and returns the numbers that arrive.
std::vector<std::uint32_t> UnsequencedRun(std::uint64_t seed, const LinkConditions& conditions,
                                          std::uint32_t count) {
  // Clock and network are local to the call, so the result depends on nothing but the arguments.
  // The replay test relies on this.
  VirtualTimeSource time;
  LoopbackNetwork network(time, seed);
  Endpoint server{network.Listen("room")};
  Endpoint client{network.Connect("room")};
  time.Advance(1);
  server.Take();
  client.Take();
  network.SetConditions(conditions);
  std::vector<TransportEvent> events;
  for (std::uint32_t i = 0; i < count; ++i) {
    client.Send(kServerPeer, Channel::Unsequenced, Numbered(i));
    time.Advance(100);
    server.t->Poll(events);
  }
  // Far longer than the 15 ms worst trip among the callers, so the last packets are in before the
  // final poll.
  time.AdvanceSeconds(1);
  server.t->Poll(events);
  return Numbers(events, Channel::Unsequenced);
}

TEST_F(LoopbackTest, UnsequencedLosesAboutTheConfiguredShareAndNeverGoesBackwards) {
  struct Case {
    LinkConditions conditions;
    double minDelivered, maxDelivered;  // share of packets sent
  };
  // Ranges are narrow where loss alone decides the share. They are wide with jitter, where the
  // share also depends on how often a packet is overtaken.
  const Case cases[] = {
      {{.latencyMs = 10}, 1.0, 1.0},
      {{.latencyMs = 10, .loss = 0.2}, 0.78, 0.82},
      {{.latencyMs = 10, .loss = 1.0}, 0.0, 0.0},
      // Jitter well above the send interval reorders; late packets are dropped.
      {{.latencyMs = 10, .jitterMs = 5}, 0.05, 0.95},
      {{.latencyMs = 10, .jitterMs = 5, .loss = 0.5}, 0.02, 0.5},
  };
  constexpr std::uint32_t kPackets = 20000;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "loss " << c.conditions.loss << " jitter " << c.conditions.jitterMs);
    // The fixed seed gives the same share on each run, so the ranges cannot fail by chance. At 20
    // percent loss, between 15,600 and 16,400 of the 20,000 packets must arrive.
    const auto got = UnsequencedRun(11, c.conditions, kPackets);
    const double share = double(got.size()) / kPackets;
    EXPECT_GE(share, c.minDelivered);
    EXPECT_LE(share, c.maxDelivered);
    // Looks for a neighbour that is not strictly larger, so a repeat fails as well as a step back:
    // 3, 5, 5 is caught at the first 5. An empty list passes, as it must when everything is lost.
    EXPECT_TRUE(std::adjacent_find(got.begin(), got.end(), std::greater_equal<>()) == got.end())
        << "delivered out of order or twice";
  }
}

TEST_F(LoopbackTest, SameSeedReplaysTheSameRun) {
  const LinkConditions c{.latencyMs = 10, .jitterMs = 3, .loss = 0.3};
  const auto first = UnsequencedRun(5, c, 5000);
  EXPECT_EQ(UnsequencedRun(5, c, 5000), first);
  // Shows that the seed matters. Over 5000 packets with random loss and jitter, two seeds agreeing
  // by chance is practically ruled out.
  EXPECT_NE(UnsequencedRun(6, c, 5000), first);
}

TEST_F(LoopbackTest, ConditionsApplyToExistingLinksButNotToPacketsInFlight) {
  Endpoint server, client;
  ConnectPair(server, client);
  net.SetConditions({.latencyMs = 50});
  ASSERT_TRUE(client.Send(kServerPeer, Channel::Reliable, Numbered(1)));
  // A packet's trip is settled when it is sent, so packet 1 keeps its 50 ms. Packet 2 uses the
  // other channel, where it does not have to queue behind packet 1, and is due at once.
  net.SetConditions({.latencyMs = 0});
  ASSERT_TRUE(client.Send(kServerPeer, Channel::Unsequenced, Numbered(2)));
  EXPECT_EQ(Numbers(server.Take(), Channel::Unsequenced), std::vector<std::uint32_t>{2});
  AdvanceUs(50'000 - 1);
  EXPECT_TRUE(server.Take().empty());
  AdvanceUs(1);
  EXPECT_EQ(Numbers(server.Take(), Channel::Reliable), std::vector<std::uint32_t>{1});
}

TEST_F(LoopbackTest, ServerSeesPacketsFromAllPeersInArrivalOrder) {
  net.SetConditions({.latencyMs = 10});
  Endpoint server, a, b;
  const PeerId idA = ConnectPair(server, a);
  const PeerId idB = ConnectPair(server, b);
  // Interleaved across peers and channels; the server polls only once, at the end.
  b.Send(kServerPeer, Channel::Reliable, Numbered(0));
  // The gaps give the four packets distinct arrival times, 10, 11, 12 and 13 ms after the first
  // send, so exactly one order is right.
  AdvanceMs(1);
  a.Send(kServerPeer, Channel::Unsequenced, Numbered(1));
  AdvanceMs(1);
  b.Send(kServerPeer, Channel::Unsequenced, Numbered(2));
  AdvanceMs(1);
  a.Send(kServerPeer, Channel::Reliable, Numbered(3));
  AdvanceMs(50);
  const auto events = server.Take();
  ASSERT_EQ(events.size(), 4u);
  // B sends first although A joined first, so events grouped by peer or by channel would not match
  // this order.
  const PeerId expectedPeer[] = {idB, idA, idB, idA};
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(NumberOf(events[i].data), i);
    EXPECT_EQ(events[i].peer, expectedPeer[i]);
  }
}

TEST_F(LoopbackTest, DisconnectIsHeardByTheOtherSideOnly) {
  for (const bool clientHangsUp : {true, false}) {
    SCOPED_TRACE(clientHangsUp ? "client hangs up" : "server hangs up");
    VirtualTimeSource time;
    LoopbackNetwork network(time);
    Endpoint server{network.Listen("room")};
    Endpoint client{network.Connect("room")};
    time.Advance(1);
    // at(0) throws if the server reported nothing, so a missing connection ends the test instead
    // of reading from an empty vector.
    const PeerId id = server.Take().at(0).peer;
    client.Take();
    network.SetConditions({.latencyMs = 20});

    Endpoint& quitter = clientHangsUp ? client : server;
    Endpoint& other = clientHangsUp ? server : client;
    const PeerId otherId = clientHangsUp ? kServerPeer : id;  // how the quitter names it
    const PeerId quitterId = clientHangsUp ? id : kServerPeer;

    ASSERT_TRUE(quitter.Send(otherId, Channel::Reliable, Numbered(1)));
    ASSERT_TRUE(quitter.Send(otherId, Channel::Unsequenced, Numbered(2)));
    // Takes effect at once for the quitter, whose next send is refused. The two packets already
    // sent still arrive, and the other side learns of the disconnect after them, one trip later.
    quitter.t->Disconnect(otherId);
    EXPECT_FALSE(quitter.Send(otherId, Channel::Reliable, Numbered(3)));
    // Not yet told, the other side still sends; it must not reach the quitter.
    EXPECT_TRUE(other.Send(quitterId, Channel::Reliable, Numbered(4)));

    time.Advance(20'000 - 1);
    EXPECT_TRUE(other.Take().empty());
    time.Advance(1);
    const auto events = other.Take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(NumberOf(events[0].data), 1u);
    EXPECT_EQ(NumberOf(events[1].data), 2u);
    EXPECT_EQ(events[2].type, Type::Disconnected);
    EXPECT_EQ(events[2].peer, quitterId);
    EXPECT_FALSE(other.Send(quitterId, Channel::Reliable, Numbered(5)));

    // A full second is far beyond the 20 ms trip, so packet 4 or a stray event would have surfaced
    // by now.
    time.Advance(1'000'000);
    EXPECT_TRUE(quitter.Take().empty()) << "no event for a peer dropped on purpose";
    EXPECT_TRUE(other.Take().empty());
  }
}

TEST_F(LoopbackTest, UnsequencedPacketsLaterThanTheDisconnectAreDropped) {
  Endpoint server, client;
  const PeerId id = ConnectPair(server, client);
  net.SetConditions({.latencyMs = 10, .jitterMs = 30});
  // The clock stands still here, so all 200 packets fall due between 10 and 40 ms from the same
  // instant, in shuffled order, and the disconnect competes with them.
  for (std::uint32_t i = 0; i < 200; ++i)
    client.Send(kServerPeer, Channel::Unsequenced, Numbered(i));
  client.t->Disconnect(kServerPeer);
  AdvanceMs(100);
  const auto events = server.Take();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, Type::Disconnected);
  EXPECT_EQ(events.back().peer, id);
  // All 200 packets plus the disconnect event would make 201.
  EXPECT_LT(events.size(), 201u) << "some unsequenced packets would arrive after the disconnect";
}

// Endpoints and the network may go away in any order; each survivor hears about the
// connections it lost, and connections between survivors keep working.
TEST_F(LoopbackTest, AnyDestructionOrderIsSafe) {
  enum Owner { kNetwork, kServer, kClientA, kClientB };
  // Must start in ascending order. next_permutation returns false after the last ordering, so a
  // different start would skip some of the 24.
  std::array<int, 4> order = {kNetwork, kServer, kClientA, kClientB};
  do {
    SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2] << order[3]);
    VirtualTimeSource time;
    // Held by pointer so that it can be destroyed before the endpoints it created.
    auto network = std::make_unique<LoopbackNetwork>(time);
    network->SetConditions({.latencyMs = 5});
    Endpoint server{network->Listen("room")};
    Endpoint a{network->Connect("room")}, b{network->Connect("room")};
    time.Advance(5'000);
    server.Poll();
    a.Poll();
    b.Poll();
    ASSERT_EQ(server.Count(Type::Connected), 2u);
    // Both clients connected at the same time with equal latency, a before b, so the first event
    // belongs to a. The index i below relies on this.
    const PeerId idA = server.events[0].peer, idB = server.events[1].peer;
    Endpoint* clients[] = {&a, &b};
    const PeerId ids[] = {idA, idB};

    // These flags stay set once raised. Take throws each batch of events away, while the checks
    // after every step ask about everything heard so far.
    bool serverHeard[2] = {false, false}, clientHeard[2] = {false, false};
    auto pollAll = [&] {
      for (const TransportEvent& e : server.t ? server.Take() : std::vector<TransportEvent>{}) {
        if (e.type == Type::Disconnected) serverHeard[e.peer == idA ? 0 : 1] = true;
      }
      for (int i = 0; i < 2; ++i) {
        if (!clients[i]->t) continue;
        for (const TransportEvent& e : clients[i]->Take()) {
          if (e.type == Type::Disconnected) clientHeard[i] = true;
        }
      }
    };

    for (int owner : order) {
      switch (owner) {
        case kNetwork:
          network.reset();
          break;
        case kServer:
          server.t.reset();
          break;
        case kClientA:
          a.t.reset();
          break;
        case kClientB:
          b.t.reset();
          break;
      }
      // Equals the link latency, so the notices caused by the destruction are due at this poll.
      time.Advance(5'000);
      pollAll();
      for (int i = 0; i < 2; ++i) {
        Endpoint& c = *clients[i];
        if (!server.t && c.t) {
          EXPECT_TRUE(clientHeard[i]) << "client " << i;
        }
        if (server.t && !c.t) {
          EXPECT_TRUE(serverHeard[i]) << "client " << i;
        }
        // This also runs after the network object is gone, so an established link has to work
        // without it.
        if (server.t && c.t) {
          // Still connected: a round trip works.
          EXPECT_FALSE(serverHeard[i] || clientHeard[i]);
          ASSERT_TRUE(c.Send(kServerPeer, Channel::Reliable, Numbered(40 + i)));
          ASSERT_TRUE(server.Send(ids[i], Channel::Reliable, Numbered(50 + i)));
          time.Advance(5'000);
          EXPECT_EQ(Numbers(server.Take(), Channel::Reliable), std::vector<std::uint32_t>{40u + i});
          EXPECT_EQ(Numbers(c.Take(), Channel::Reliable), std::vector<std::uint32_t>{50u + i});
        }
      }
    }
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(LoopbackTest, SendRefusesOversizePacketsAndUnknownPeers) {
  Endpoint server, client;
  const PeerId id = ConnectPair(server, client);
  struct Case {
    Channel channel;
    std::size_t size;
    bool accepted;
  };
  // Each limit is tried at its exact value and one byte above. The row for a reliable packet just
  // over the unsequenced limit shows that each channel has its own.
  const Case cases[] = {
      {Channel::Unsequenced, 4, true},
      {Channel::Unsequenced, kMaxUnsequencedPacket, true},
      {Channel::Unsequenced, kMaxUnsequencedPacket + 1, false},
      {Channel::Reliable, kMaxUnsequencedPacket + 1, true},
      {Channel::Reliable, kMaxReliablePacket, true},
      {Channel::Reliable, kMaxReliablePacket + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << int(c.channel) << " size " << c.size);
    const Bytes packet = Numbered(9, c.size);
    EXPECT_EQ(client.Send(kServerPeer, c.channel, packet), c.accepted);
    EXPECT_EQ(server.Send(id, c.channel, packet), c.accepted);
    AdvanceMs(1);
    // A refused packet must leave no trace at the other end, so zero events are expected there.
    for (Endpoint* e : {&server, &client}) {
      const auto events = e->Take();
      ASSERT_EQ(events.size(), c.accepted ? 1u : 0u);
      if (c.accepted) {
        EXPECT_EQ(events[0].channel, c.channel);
        EXPECT_TRUE(events[0].data == packet) << "payload changed in transit";
      }
    }
  }
  // Ids count up and only one client has joined, so the next id belongs to nobody.
  EXPECT_FALSE(server.Send(id + 1, Channel::Reliable, Numbered(0)));
  EXPECT_FALSE(client.Send(kServerPeer + 1, Channel::Reliable, Numbered(0)));
}

TEST_F(LoopbackTest, StatsCountPayloadsOnly) {
  Endpoint server, client;
  const PeerId id = ConnectPair(server, client);
  // Total loss affects the unsequenced channel only, so the reliable packets below still have to
  // be received and counted.
  net.SetConditions({.loss = 1.0});
  client.Send(kServerPeer, Channel::Reliable, Numbered(0, 10));
  client.Send(kServerPeer, Channel::Reliable, Numbered(1, 20));
  client.Send(kServerPeer, Channel::Unsequenced, Numbered(2, 30));  // lost
  client.Send(kServerPeer, Channel::Unsequenced, Numbered(3, kMaxUnsequencedPacket + 1));
  server.Send(id, Channel::Reliable, Numbered(4, 5));
  AdvanceMs(1);
  server.Poll();
  client.Poll();

  const TransportStats c = client.t->stats(), s = server.t->stats();
  // Sent counts the lost packet but not the refused oversize one: 10 + 20 + 30 = 60 bytes.
  // Received counts what arrived, 10 + 20 = 30. Connecting adds nothing to either.
  EXPECT_EQ(c.packetsSent, 3u);
  EXPECT_EQ(c.bytesSent, 60u);
  EXPECT_EQ(s.packetsReceived, 2u);
  EXPECT_EQ(s.bytesReceived, 30u);
  EXPECT_EQ(s.packetsSent, 1u);
  EXPECT_EQ(s.bytesSent, 5u);
  EXPECT_EQ(c.packetsReceived, 1u);
  EXPECT_EQ(c.bytesReceived, 5u);
}

// ---------------------------------------------------------------------------------------
// ENet over 127.0.0.1

// Polls the endpoints until `done` holds; false if a generous deadline passes first.
bool PumpUntil(std::initializer_list<Endpoint*> endpoints, const std::function<bool()>& done,
               const std::function<void()>& eachRound = {}) {
  // A steady clock is unaffected by changes to the system time, so the deadline cannot jump.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < deadline) {
    // Runs before the flush, so whatever it sends can leave in the same round.
    if (eachRound) eachRound();
    for (Endpoint* e : endpoints) {
      // Every listed endpoint must hold a transport. One that has been reset has to be left out of
      // the list.
      e->t->Flush();
      e->Poll();
    }
    // Tested after a whole round, so each endpoint is polled at least once even if the condition
    // already held.
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// The pointer leads into the endpoint's log, so it is good only until the next Poll or Take. It is
// null if nothing matches.
const TransportEvent* FindReceived(const Endpoint& e, Channel channel) {
  for (const TransportEvent& ev : e.events) {
    if (ev.type == Type::Received && ev.channel == channel) return &ev;
  }
  return nullptr;
}

class EnetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Port 0 lets the system pick a free port, which comes back through the last argument for Join
    // to dial. Test runs side by side thus do not fight over one number.
    server.t = ListenEnet("127.0.0.1", 0, 8, error, &port);
    ASSERT_TRUE(server.t) << error;
    ASSERT_NE(port, 0);
  }

  // Connects a new client and waits until both ends report it; returns its server id.
  PeerId Join(Endpoint& client) {
    std::string error;
    client.t = ConnectEnet("127.0.0.1", port, error);
    EXPECT_TRUE(client.t) << error;
    if (!client.t) return 0;
    // The server's log still holds earlier joins, so the wait is for one more than before: for the
    // second client, from 1 to 2.
    const std::size_t before = server.Count(Type::Connected);
    EXPECT_TRUE(PumpUntil({&server, &client}, [&] {
      return client.Count(Type::Connected) == 1 && server.Count(Type::Connected) == before + 1;
    }));
    // Searches from the newest event back, which finds this client as long as clients join one at
    // a time.
    for (auto it = server.events.rbegin(); it != server.events.rend(); ++it) {
      if (it->type == Type::Connected) return it->peer;
    }
    return 0;
  }

  Endpoint server;
  std::uint16_t port = 0;
};

TEST_F(EnetTest, BothChannelsRoundTrip) {
  Endpoint client;
  const PeerId id = Join(client);
  ASSERT_NE(id, kServerPeer);
  EXPECT_TRUE(client.Has(Type::Connected, kServerPeer));

  // Reliable, including one large enough to be fragmented, arrives whole and in order.
  const Bytes small = Numbered(1, 16), large = Numbered(2, 200'000);
  ASSERT_TRUE(client.Send(kServerPeer, Channel::Reliable, small));
  ASSERT_TRUE(client.Send(kServerPeer, Channel::Reliable, large));
  ASSERT_TRUE(server.Send(id, Channel::Reliable, small));
  ASSERT_TRUE(PumpUntil({&server, &client}, [&] {
    return Numbers(server.events, Channel::Reliable).size() == 2 &&
           FindReceived(client, Channel::Reliable);
  }));
  const auto atServer = server.events;
  std::vector<Bytes> reliable;
  for (const TransportEvent& e : atServer) {
    if (e.type == Type::Received) {
      EXPECT_EQ(e.peer, id);
      reliable.push_back(e.data);
    }
  }
  ASSERT_EQ(reliable.size(), 2u);
  EXPECT_TRUE(reliable[0] == small);
  EXPECT_TRUE(reliable[1] == large);
  // The pump above ended only once this packet was found, so the pointer cannot be null.
  EXPECT_TRUE(FindReceived(client, Channel::Reliable)->data == small);
  EXPECT_EQ(FindReceived(client, Channel::Reliable)->peer, kServerPeer);

  // Unsequenced may be lost even here, so keep sending until one gets through each way.
  const Bytes datagram = Numbered(3, kMaxUnsequencedPacket);
  ASSERT_TRUE(PumpUntil(
      {&server, &client},
      [&] {
        return FindReceived(server, Channel::Unsequenced) &&
               FindReceived(client, Channel::Unsequenced);
      },
      [&] {
        client.Send(kServerPeer, Channel::Unsequenced, datagram);
        server.Send(id, Channel::Unsequenced, datagram);
      }));
  EXPECT_TRUE(FindReceived(server, Channel::Unsequenced)->data == datagram);
  EXPECT_TRUE(FindReceived(client, Channel::Unsequenced)->data == datagram);

  EXPECT_FALSE(
      client.Send(kServerPeer, Channel::Unsequenced, Numbered(4, kMaxUnsequencedPacket + 1)));
  EXPECT_FALSE(client.Send(kServerPeer, Channel::Reliable, Numbered(4, kMaxReliablePacket + 1)));
  EXPECT_FALSE(server.Send(id + 1, Channel::Reliable, small));

  const TransportStats s = server.t->stats();
  // This test never calls Take on the server, so its log covers the whole life of the transport
  // and can be compared with the counter.
  EXPECT_EQ(s.packetsReceived, server.Count(Type::Received));
  // A lower bound, because the datagram was sent again each round and more than one copy may have
  // arrived.
  EXPECT_GE(s.bytesReceived, small.size() + large.size() + datagram.size());
  // Two reliable packets and at least one datagram.
  EXPECT_GE(client.t->stats().packetsSent, 3u);
}

TEST_F(EnetTest, ServerTellsClientsApartAndNoticesThemLeave) {
  Endpoint a, b, c;
  const PeerId idA = Join(a);
  const PeerId idB = Join(b);
  EXPECT_NE(idA, kServerPeer);
  EXPECT_NE(idB, kServerPeer);
  EXPECT_NE(idA, idB);

  // Each client's packet is attributed to it.
  ASSERT_TRUE(a.Send(kServerPeer, Channel::Reliable, Numbered(10)));
  ASSERT_TRUE(b.Send(kServerPeer, Channel::Reliable, Numbered(20)));
  ASSERT_TRUE(PumpUntil({&server, &a, &b}, [&] { return server.Count(Type::Received) == 2; }));
  for (const TransportEvent& e : server.events) {
    if (e.type == Type::Received) {
      // The two clients' packets may arrive in either order, so the number inside tells whose
      // packet it is.
      EXPECT_EQ(e.peer, NumberOf(e.data) == 10 ? idA : idB);
    }
  }

  // A client hanging up: the server hears it, the client reports nothing about it.
  a.t->Disconnect(kServerPeer);
  // Refused right away, before the server has had a chance to hear of the disconnect.
  EXPECT_FALSE(a.Send(kServerPeer, Channel::Reliable, Numbered(0)));
  ASSERT_TRUE(PumpUntil({&server, &a, &b}, [&] { return server.Has(Type::Disconnected, idA); }));
  EXPECT_EQ(a.Count(Type::Disconnected), 0u);
  EXPECT_FALSE(server.Send(idA, Channel::Reliable, Numbered(0)));

  // A client destroyed: it says goodbye on the way out.
  b.t.reset();
  ASSERT_TRUE(PumpUntil({&server}, [&] { return server.Has(Type::Disconnected, idB); }));

  // The server hanging up on a client; ids are not reused.
  const PeerId idC = Join(c);
  EXPECT_NE(idC, idA);
  EXPECT_NE(idC, idB);
  server.t->Disconnect(idC);
  ASSERT_TRUE(PumpUntil({&server, &c}, [&] { return c.Has(Type::Disconnected, kServerPeer); }));
  EXPECT_FALSE(c.Send(kServerPeer, Channel::Reliable, Numbered(0)));
  // As on the client side, whoever hangs up gets no Disconnected event for it.
  EXPECT_FALSE(server.Has(Type::Disconnected, idC));
}

TEST(EnetSetup, ListenReportsBadArguments) {
  std::string error;
  // The 0 in third place is what is refused. Port 0 is acceptable, as the next call shows.
  EXPECT_EQ(ListenEnet("127.0.0.1", 0, 0, error), nullptr);
  EXPECT_FALSE(error.empty());

  // Cleared so that the next check for a message cannot pass on the previous one.
  error.clear();
  std::uint16_t port = 0;
  // Kept in a variable so that the port is still bound when the second listen tries it.
  auto first = ListenEnet("127.0.0.1", 0, 4, error, &port);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(ListenEnet("127.0.0.1", port, 4, error), nullptr) << "port already bound";
  EXPECT_FALSE(error.empty());

  error.clear();
  // Port 0 cannot be dialled, and this is reported at once by a null result, not later by an
  // event.
  EXPECT_EQ(ConnectEnet("127.0.0.1", 0, error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace hf::net
